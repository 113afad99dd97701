#pragma once

#include "platform/base/error.hpp"
#include "platform/base/time.hpp"

#include <boost/asio/awaitable.hpp>

#include <cstddef>
#include <optional>
#include <utility>

namespace tallowick {

/// A coroutine. It starts when it is awaited, and fails by throwing an `Error`.
///
/// Any `co_await` may instead throw because the task was cancelled, and from then on every `co_await` does. So give
/// things back in destructors, and catch nothing wider than `Error`. Parameters may be references or views when the
/// call is awaited within their lifetime; a coroutine handed to `spawn` must own its parameters.
template <class T = void>
using Async = boost::asio::awaitable<T>;

Async<> sleep_for(Duration duration);
Async<> sleep_until(Instant instant);

/// Lets the other tasks of this thread take their turns.
Async<> yield_now();

/// Waits until the task is cancelled.
Async<> sleep_forever();

/// Runs both on this thread until one ends, then cancels the other and waits for that to unwind.
/// Gives 0 or 1 for the one that ended first, or throws what it threw.
Async<std::size_t> race(Async<> first, Async<> second);

/// Runs both on this thread to their ends. The first failure cancels the other and is thrown.
Async<> run_both(Async<> first, Async<> second);

/// Awaits `work` and leaves its value in `slot`: the way to get a value out of a `race`.
template <class T>
Async<> store_in(std::optional<T>& slot, Async<T> work) {
    slot.emplace(co_await std::move(work));
}

/// Awaits `work` and gives its failure as a value. Cancellation still propagates.
template <class T>
Async<Result<T>> attempt(Async<T> work) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(work);
            co_return Result<>();
        } else {
            co_return co_await std::move(work);
        }
    } catch (const Error& error) {
        co_return fail(error);
    }
}

namespace detail {

/// A deadline's timer. Once cancelled it ends without throwing, as most deadlines are, and `expired` stays false.
Async<> deadline_timer(Duration limit, bool& expired);

/// What a deadline that ended unexpired throws: the cancellation that ended it.
[[noreturn]] void throw_cancelled();

} // namespace detail

/// Cancels `work` and fails with `late` unless it ends within `limit`.
template <class T>
Async<T> with_deadline(Duration limit, Async<T> work, const char* late = "deadline has elapsed") {
    bool expired = false;
    if constexpr (std::is_void_v<T>) {
        if (co_await race(std::move(work), detail::deadline_timer(limit, expired)) == 0) {
            co_return;
        }
    } else {
        std::optional<T> value;
        co_await race(store_in(value, std::move(work)), detail::deadline_timer(limit, expired));
        if (value) {
            co_return *std::move(value);
        }
    }
    if (!expired) {
        detail::throw_cancelled();
    }
    throw Error(late);
}

} // namespace tallowick
