// Runs a callable when the scope ends, like WIL's scope_exit.
#pragma once

#include <utility>

namespace sfx {

template <typename Callable>
class ScopeExit {
public:
    explicit ScopeExit(Callable callable) : callable_(std::move(callable)) {}
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;
    ~ScopeExit() {
        if (armed_) callable_();
    }
    void Dismiss() { armed_ = false; }

private:
    Callable callable_;
    bool armed_ = true;
};

}  // namespace sfx
