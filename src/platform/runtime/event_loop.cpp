#include "platform/runtime/event_loop.hpp"

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

namespace tallowick {
namespace {

namespace asio = boost::asio;

thread_local EventLoop* current_loop = nullptr;

} // namespace

EventLoop::EventLoop(Runtime& runtime) : runtime_(runtime) {
    // Asio opens its own descriptors on first use. Use it now, so that running out of them later fails one
    // connection and not the loop.
    const asio::steady_timer first_use(context_);
}

EventLoop& EventLoop::current() {
    if (!current_loop) {
        throw Error("This thread belongs to no runtime");
    }
    return *current_loop;
}

EventLoop* EventLoop::find_current() {
    return current_loop;
}

bool EventLoop::run() {
    EventLoop* const outer = std::exchange(current_loop, this);
    context_.restart();
    const bool worked = context_.run() > 0;
    current_loop = outer;
    return worked;
}

void EventLoop::post(std::move_only_function<void()> action) {
    asio::post(context_, std::move(action));
}

EventLoop::Cancellation EventLoop::start(Async<> work, Completion done) {
    auto task = std::make_shared<asio::cancellation_signal>();
    // Both the start and a cancellation are posted, so the task has always begun when a cancellation reaches it.
    post([this, task, work = std::move(work), done = std::move(done)]() mutable {
        tasks_.insert(task);
        auto finish = [this, task, done = std::move(done)](std::exception_ptr failure) mutable {
            tasks_.erase(task);
            done(std::move(failure));
        };
        asio::co_spawn(context_, std::move(work), asio::bind_cancellation_slot(task->slot(), std::move(finish)));
        if (!open_.owns_work()) {
            cancel(task);
        }
    });
    return task;
}

void EventLoop::cancel(Cancellation task) {
    post([this, task = std::move(task)] {
        if (tasks_.contains(task)) {
            task->emit(asio::cancellation_type::terminal);
        }
    });
}

void EventLoop::close() {
    closing_.store(true, std::memory_order_release);
    post([this] {
        for (const Cancellation& task : tasks_) {
            cancel(task);
        }
        open_.reset();
    });
}

} // namespace tallowick
