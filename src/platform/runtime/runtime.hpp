#pragma once

#include "platform/runtime/async.hpp"

#include <atomic>
#include <cstddef>
#include <memory>
#include <thread>
#include <vector>

namespace tallowick {

class EventLoop;

/// Threads that run tasks, each with an event loop of its own. Destroying it cancels every task and waits for them.
class Runtime {
public:
    /// Throws when the system refuses a thread or a descriptor.
    explicit Runtime(std::size_t threads = std::thread::hardware_concurrency());
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;
    ~Runtime();

    /// Starts `work` as a task that nobody waits for. May be called from any thread.
    void start(Async<> work);

    /// Runs `work` as a task and holds the calling thread, which is none of the runtime's, until it ends.
    void block_on(Async<> work);

    template <class T>
    T block_on(Async<T> work) {
        std::optional<T> value;
        block_on(store_in(value, std::move(work)));
        return *std::move(value);
    }

    /// Each loop in turn.
    EventLoop& next_loop();

private:
    void shut_down();

    std::vector<std::unique_ptr<EventLoop>> loops_;
    std::vector<std::thread> threads_;
    std::atomic<std::size_t> turn_ = 0;
};

} // namespace tallowick
