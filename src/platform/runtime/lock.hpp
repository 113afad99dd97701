#pragma once

#include "platform/runtime/semaphore.hpp"

#include <utility>

// Locks that may be held across a `co_await`. They are fair, and each holds the value that it guards.
// For state that is never held across a wait, use `std::mutex`.
namespace tallowick {

/// Access to a guarded value for as long as this lives.
template <class T>
class Locked {
public:
    Locked(T& value, Permit permit) : value_(&value), permit_(std::move(permit)) {}

    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    T* value_;
    Permit permit_;
};

template <class T>
class Mutex {
public:
    explicit Mutex(T value = {}) : value_(std::move(value)) {}
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    Async<Locked<T>> lock() { co_return Locked<T>(value_, co_await turn_.acquire()); }

private:
    T value_;
    Semaphore turn_{1};
};

/// Readers share the value. A waiting writer holds back the readers that come after it.
template <class T>
class RwLock {
public:
    explicit RwLock(T value = {}) : value_(std::move(value)) {}
    RwLock(const RwLock&) = delete;
    RwLock& operator=(const RwLock&) = delete;

    Async<Locked<const T>> read() { co_return Locked<const T>(value_, co_await shares_.acquire()); }
    Async<Locked<T>> write() { co_return Locked<T>(value_, co_await shares_.acquire(all_shares)); }

private:
    static constexpr std::size_t all_shares = std::size_t{1} << 30;

    T value_;
    Semaphore shares_{all_shares};
};

} // namespace tallowick
