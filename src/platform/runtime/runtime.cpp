#include "platform/runtime/runtime.hpp"

#include "platform/runtime/event_loop.hpp"

#include <algorithm>
#include <csignal>
#include <future>

namespace tallowick {

Runtime::Runtime(std::size_t threads) {
    // A peer that hangs up must fail one write, not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    std::generate_n(std::back_inserter(loops_), std::max<std::size_t>(threads, 1),
                    [this] { return std::make_unique<EventLoop>(*this); });
    try {
        for (const auto& loop : loops_) {
            threads_.emplace_back(&EventLoop::run, loop.get());
        }
    } catch (const std::system_error&) {
        shut_down();
        throw;
    }
}

Runtime::~Runtime() {
    shut_down();
}

void Runtime::shut_down() {
    for (const auto& loop : loops_) {
        loop->close();
    }
    for (std::thread& thread : threads_) {
        thread.join();
    }
    // A task on one loop may have handed work to another that had already stopped. Unwind that too, while every loop
    // still stands.
    for (bool busy = true; busy;) {
        busy = false;
        for (const auto& loop : loops_) {
            busy |= loop->run();
        }
    }
}

void Runtime::start(Async<> work) {
    next_loop().start(std::move(work), [](const std::exception_ptr&) {});
}

void Runtime::block_on(Async<> work) {
    std::promise<std::exception_ptr> ended;
    auto outcome = ended.get_future();
    next_loop().start(std::move(work), [ended = std::move(ended)](std::exception_ptr failure) mutable {
        ended.set_value(std::move(failure));
    });
    if (const std::exception_ptr failure = outcome.get()) {
        std::rethrow_exception(failure);
    }
}

EventLoop& Runtime::next_loop() {
    return *loops_[turn_.fetch_add(1, std::memory_order_relaxed) % loops_.size()];
}

} // namespace tallowick
