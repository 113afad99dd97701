#include "platform/runtime/event.hpp"

#include "platform/base/scope_exit.hpp"

namespace tallowick {

void Event::set() {
    const std::scoped_lock lock(mutex_);
    set_ = true;
    for (const Wakeup& waiter : std::exchange(waiters_, {})) {
        waiter.wake();
    }
}

bool Event::is_set() const {
    const std::scoped_lock lock(mutex_);
    return set_;
}

Async<> Event::wait() {
    const Wakeup wakeup;
    {
        const std::scoped_lock lock(mutex_);
        if (set_) {
            co_return;
        }
        waiters_.push_back(wakeup);
    }
    const ScopeExit leave([&] {
        const std::scoped_lock lock(mutex_);
        std::erase(waiters_, wakeup);
    });
    co_await wakeup.wait();
}

} // namespace tallowick
