// Out of memory on demand: while an AllocationLimit lives, this test program's operator new
// refuses every single request larger than the limit with std::bad_alloc, as an exhausted
// system does. Smaller requests, and every request outside the guard, are served as usual.
#pragma once

#include <cstddef>

namespace tavolin::test {

class AllocationLimit {
  public:
    explicit AllocationLimit(std::size_t largestBytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;

    // How many requests were refused while this guard lived.
    int Refused() const;
};

}  // namespace tavolin::test
