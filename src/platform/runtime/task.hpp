#pragma once

#include "platform/runtime/async.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tallowick {

enum class Placement {
    /// On the caller's thread, so that the two may share sockets and plain data without a lock.
    this_thread,
    /// On each of the runtime's threads in turn.
    any_thread,
};

/// A running task. Dropping the handle leaves the task running; copies refer to the same task.
class TaskHandle {
public:
    /// Cancels the task at its next wait. May be called from any thread, and after the task has ended.
    void abort() const;

    /// Waits until the task has ended and released all that it owned, then throws its failure if it had one.
    /// An aborted task fails with "task was cancelled". Cancelling the wait leaves the task running.
    Async<> join() const;

    bool has_ended() const;

private:
    friend TaskHandle spawn(Async<>, Placement, std::move_only_function<void(const Result<>&)>);
    struct State;
    std::shared_ptr<State> state_;
};

/// Starts `work` as a task of its own. `on_end` hears its outcome, on the task's thread.
TaskHandle spawn(Async<> work, Placement placement = Placement::this_thread,
                 std::move_only_function<void(const Result<>&)> on_end = nullptr);

namespace detail {

template <class T>
Async<> store_shared(std::shared_ptr<std::optional<T>> slot, Async<T> work) {
    slot->emplace(co_await std::move(work));
}

} // namespace detail

/// Awaits `work` as a task of its own, which runs on to its end even when the caller is cancelled.
template <class T>
Async<T> run_to_end(Async<T> work) {
    if constexpr (std::is_void_v<T>) {
        co_await spawn(std::move(work)).join();
    } else {
        const auto slot = std::make_shared<std::optional<T>>();
        co_await spawn(detail::store_shared(slot, std::move(work))).join();
        co_return std::move(**slot);
    }
}

} // namespace tallowick
