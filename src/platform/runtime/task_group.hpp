#pragma once

#include "platform/runtime/queue.hpp"
#include "platform/runtime/task.hpp"

#include <cstddef>
#include <map>
#include <memory>
#include <optional>

namespace tallowick {

/// Owns tasks and yields their values as they end. Destroying the group aborts those that still run, without waiting
/// for them. Used by one task at a time.
template <class T>
class TaskGroup {
public:
    TaskGroup() = default;
    TaskGroup(const TaskGroup&) = delete;
    TaskGroup& operator=(const TaskGroup&) = delete;
    ~TaskGroup() {
        for (const auto& [id, task] : running_) {
            task.abort();
        }
    }

    void spawn(Async<T> work, Placement placement = Placement::any_thread) {
        const std::size_t id = next_id_++;
        const auto slot = std::make_shared<std::optional<T>>();
        auto report = [id, slot, ended = ended_](const Result<>& outcome) {
            ended->push({id, outcome ? Result<T>(std::move(**slot)) : fail(outcome.error())});
        };
        running_.emplace(id, tallowick::spawn(detail::store_shared(slot, std::move(work)), placement, report));
    }

    /// The value of the next task to end, or nothing when none is left. Throws that task's failure.
    Async<std::optional<T>> next() {
        if (running_.empty()) {
            co_return std::nullopt;
        }
        Ended ended = co_await ended_->pop();
        running_.erase(ended.id);
        co_return unwrap(std::move(ended.outcome));
    }

private:
    struct Ended {
        std::size_t id;
        Result<T> outcome;
    };

    std::size_t next_id_ = 0;
    std::map<std::size_t, TaskHandle> running_;
    std::shared_ptr<Queue<Ended>> ended_ = std::make_shared<Queue<Ended>>();
};

} // namespace tallowick
