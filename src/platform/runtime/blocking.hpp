#pragma once

#include "platform/runtime/async.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tallowick {

namespace detail {
Async<> run_on_blocking_pool(std::move_only_function<void()> job);
} // namespace detail

/// Calls `job` on a thread that may wait or compute for long, and gives what it returns or throws.
/// A cancelled caller returns at once while the job runs on, so the job must own all that it uses.
template <class Job, class T = std::invoke_result_t<Job>>
Async<T> run_blocking(Job job) {
    if constexpr (std::is_void_v<T>) {
        co_await detail::run_on_blocking_pool(std::move(job));
    } else {
        const auto slot = std::make_shared<std::optional<T>>();
        co_await detail::run_on_blocking_pool([slot, job = std::move(job)]() mutable { slot->emplace(job()); });
        co_return std::move(**slot);
    }
}

} // namespace tallowick
