#include "platform/runtime/semaphore.hpp"

#include "platform/base/scope_exit.hpp"
#include "platform/runtime/wakeup.hpp"

#include <deque>
#include <mutex>

namespace tallowick {
namespace {

struct Waiter {
    std::size_t count;
    Wakeup wakeup{};
    bool served = false;
};

} // namespace

struct Semaphore::State {
    std::mutex mutex;
    std::size_t free = 0;
    std::deque<Waiter*> waiters;

    void serve_waiters() {
        while (!waiters.empty() && waiters.front()->count <= free) {
            Waiter& waiter = *waiters.front();
            waiters.pop_front();
            free -= waiter.count;
            waiter.served = true;
            waiter.wakeup.wake();
        }
    }
};

Semaphore::Semaphore(std::size_t permits) : state_(std::make_shared<State>()) {
    state_->free = permits;
}

Async<Permit> Semaphore::acquire(std::size_t count) const {
    if (auto permit = try_acquire(count)) {
        co_return *std::move(permit);
    }
    const Semaphore self = *this;
    State& state = *self.state_;
    Waiter waiter{count};
    {
        const std::scoped_lock lock(state.mutex);
        state.waiters.push_back(&waiter);
        state.serve_waiters();
    }
    bool cancelled = true;
    const ScopeExit leave([&] {
        const std::scoped_lock lock(state.mutex);
        if (cancelled) {
            // Whatever this waiter was given, or was holding up, goes to those behind it.
            state.free += waiter.served ? count : 0;
            std::erase(state.waiters, &waiter);
            state.serve_waiters();
        }
    });
    co_await waiter.wakeup.wait();
    cancelled = false;
    co_return Permit(self, count);
}

std::optional<Permit> Semaphore::try_acquire(std::size_t count) const {
    const std::scoped_lock lock(state_->mutex);
    if (!state_->waiters.empty() || state_->free < count) {
        return std::nullopt;
    }
    state_->free -= count;
    return Permit(*this, count);
}

std::size_t Semaphore::available() const {
    const std::scoped_lock lock(state_->mutex);
    return state_->free;
}

void Semaphore::add_permits(std::size_t count) const {
    const std::scoped_lock lock(state_->mutex);
    state_->free += count;
    state_->serve_waiters();
}

} // namespace tallowick
