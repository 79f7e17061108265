// libFuzzer: the icon file reader on arbitrary bytes. Anything but an answer or
// IconFormatError, and any broken promise of the result, is a crash.
#include <cstdio>
#include <cstdlib>

#include "ParseChecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string fault = tavolin::fuzz::ParseAndCheck({data, size});
    if (!fault.empty()) {
        std::fprintf(stderr, "broken promise: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
