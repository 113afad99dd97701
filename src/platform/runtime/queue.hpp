#pragma once

#include "platform/runtime/semaphore.hpp"

#include <deque>
#include <mutex>
#include <utility>

namespace tallowick {

/// Hands values from any thread to waiting tasks, in order. It has no bound: to give it one, push a `Permit` along.
template <class T>
class Queue {
public:
    void push(T value) {
        const std::scoped_lock lock(mutex_);
        values_.push_back(std::move(value));
        filled_.add_permits(1);
    }

    /// A cancelled wait takes no value away.
    Async<T> pop() {
        (co_await filled_.acquire()).consume();
        co_return take_front();
    }

private:
    T take_front() {
        const std::scoped_lock lock(mutex_);
        T value = std::move(values_.front());
        values_.pop_front();
        return value;
    }

    std::mutex mutex_;
    std::deque<T> values_;
    Semaphore filled_{0};
};

} // namespace tallowick
