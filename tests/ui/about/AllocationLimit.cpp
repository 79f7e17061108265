#include "AllocationLimit.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace tavolin::test {
namespace {

std::atomic<std::size_t> gLargest{0};  // 0: no limit
std::atomic<int> gRefused{0};

}  // namespace

AllocationLimit::AllocationLimit(std::size_t largestBytes) {
    gRefused = 0;
    gLargest = largestBytes;
}

AllocationLimit::~AllocationLimit() {
    gLargest = 0;
}

int AllocationLimit::Refused() const {
    return gRefused;
}

}  // namespace tavolin::test

// The replaceable allocation functions of the whole test program. The array forms and the
// nothrow forms of the library call these.
void* operator new(std::size_t size) {
    const std::size_t largest = tavolin::test::gLargest;
    if (largest != 0 && size > largest) {
        ++tavolin::test::gRefused;
        throw std::bad_alloc();
    }
    if (void* block = std::malloc(size ? size : 1)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
