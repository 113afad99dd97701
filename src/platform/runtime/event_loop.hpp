#pragma once

#include "platform/runtime/async.hpp"

#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <unordered_set>

namespace tallowick {

class Runtime;

/// One thread's `io_context` and the tasks on it. A task never leaves its loop, so it needs no strand.
class EventLoop {
public:
    using Cancellation = std::shared_ptr<boost::asio::cancellation_signal>;
    using Completion = std::move_only_function<void(std::exception_ptr)>;

    explicit EventLoop(Runtime& runtime);

    /// The loop of the calling thread, which must be one of a runtime's.
    static EventLoop& current();
    /// The same, or null on a thread of no runtime.
    static EventLoop* find_current();

    Runtime& runtime() { return runtime_; }
    boost::asio::io_context& context() { return context_; }
    boost::asio::io_context::executor_type executor() { return context_.get_executor(); }
    /// The tasks that have started and not yet ended. Only for the loop's own thread.
    std::size_t task_count() const { return tasks_.size(); }

    /// Serves on the calling thread until the loop is closed and its last task has ended.
    /// Tells whether there was anything to do.
    bool run();

    // These may be called from any thread.

    void post(std::move_only_function<void()> action);
    /// Starts a task. `done` is called on the loop once everything that the task owned is gone.
    Cancellation start(Async<> work, Completion done);
    void cancel(Cancellation task);
    /// Cancels every task, and any that is started later.
    void close();
    /// Whether `close` has been called: a task that starts now is cancelled at its first wait.
    bool is_closing() const { return closing_.load(std::memory_order_acquire); }

private:
    Runtime& runtime_;
    boost::asio::io_context context_{1};
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> open_{context_.get_executor()};
    std::unordered_set<Cancellation> tasks_;
    std::atomic<bool> closing_ = false;
};

} // namespace tallowick
