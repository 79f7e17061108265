// One owner for every handle: a move-only wrapper that frees its handle exactly once.
#pragma once

#include <utility>

namespace tavolin {

template <class T, auto Close, T Invalid = T{}>
class Unique {
  public:
    Unique() = default;
    explicit Unique(T h) noexcept : h_(h) {}
    Unique(Unique&& o) noexcept : h_(o.release()) {}
    Unique& operator=(Unique&& o) noexcept {
        reset(o.release());
        return *this;
    }
    Unique(const Unique&) = delete;
    Unique& operator=(const Unique&) = delete;
    ~Unique() { reset(); }

    T get() const noexcept { return h_; }
    explicit operator bool() const noexcept { return h_ != Invalid; }
    T release() noexcept { return std::exchange(h_, Invalid); }
    void reset(T h = Invalid) noexcept {
        if (h_ != Invalid) Close(h_);
        h_ = h;
    }
    // Frees what is held first, so passing put() to a creating call never leaks.
    T* put() noexcept {
        reset();
        return &h_;
    }

  private:
    T h_ = Invalid;
};

}  // namespace tavolin
