// libFuzzer: icons of arbitrary pixels written by the icon file writer and read back by the
// reader; every file must hold exactly those pixels.
#include <cstdio>
#include <cstdlib>

#include "ParseChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = tavolin::fuzz::WriteAndReadBack({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "round trip failed: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
