#pragma once

#include "platform/runtime/async.hpp"

#include <cstddef>
#include <memory>
#include <optional>

namespace tallowick {

class Permit;

/// A counting semaphore that serves its waiters in order of arrival. Copies share their permits, across threads.
class Semaphore {
public:
    explicit Semaphore(std::size_t permits);

    Async<Permit> acquire(std::size_t count = 1) const;
    /// Never waits, and never overtakes a waiter.
    std::optional<Permit> try_acquire(std::size_t count = 1) const;

    std::size_t available() const;
    void add_permits(std::size_t count) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

/// Gives its permits back when it is destroyed, on whichever thread that happens.
class Permit {
public:
    Permit(Permit&& other) noexcept : source_(std::move(other.source_)), count_(std::exchange(other.count_, 0)) {}
    Permit& operator=(Permit other) noexcept {
        std::swap(source_, other.source_);
        std::swap(count_, other.count_);
        return *this;
    }
    ~Permit() {
        if (count_ > 0) {
            source_.add_permits(count_);
        }
    }

    /// Keeps the permits out of the semaphore for good.
    void consume() && { count_ = 0; }

private:
    friend Semaphore;
    Permit(Semaphore source, std::size_t count) : source_(std::move(source)), count_(count) {}

    Semaphore source_;
    std::size_t count_;
};

} // namespace tallowick
