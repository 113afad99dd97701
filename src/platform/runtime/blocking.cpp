#include "platform/runtime/blocking.hpp"

#include "platform/runtime/event.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace tallowick {
namespace {

/// Threads that come when there is work and go when there has been none for a while.
class BlockingPool {
public:
    void submit(std::move_only_function<void()> job) {
        const std::scoped_lock lock(mutex_);
        if (jobs_.size() >= idle_ && threads_ < most_threads) {
            start_thread();
        }
        jobs_.push_back(std::move(job));
        work_arrived_.notify_one();
    }

private:
    static constexpr std::size_t most_threads = 512;
    static constexpr Duration linger = 10s;

    void start_thread() {
        try {
            std::thread(&BlockingPool::serve, this).detach();
            ++threads_;
        } catch (const std::system_error& error) {
            if (threads_ == 0) {
                throw Error(fmt::format("cannot start a thread: {}", error.what()));
            }
        }
    }

    void serve() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            const bool has_work = work_arrived_.wait_for(lock, linger, [this] { return !jobs_.empty(); });
            --idle_;
            if (!has_work) {
                --threads_;
                return;
            }
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            std::exchange(job, nullptr)();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_arrived_;
    std::deque<std::move_only_function<void()>> jobs_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
};

BlockingPool& blocking_pool() {
    // Never destroyed: the process may end while a job is still running.
    static auto* const pool = new BlockingPool;
    return *pool;
}

} // namespace

Async<> detail::run_on_blocking_pool(std::move_only_function<void()> job) {
    struct Outcome {
        Result<> result;
        Event ready;
    };
    const auto outcome = std::make_shared<Outcome>();
    blocking_pool().submit([outcome, job = std::move(job)]() mutable {
        try {
            // The job, with any permit that it holds, is gone before the waiter hears of it.
            std::exchange(job, nullptr)();
        } catch (const Error& error) {
            outcome->result = fail(error);
        } catch (const std::exception& error) {
            outcome->result = fail("background task failed: {}", error.what());
        }
        outcome->ready.set();
    });
    co_await outcome->ready.wait();
    unwrap(outcome->result);
}

} // namespace tallowick
