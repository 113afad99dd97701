#include "platform/runtime/task.hpp"

#include "platform/runtime/event.hpp"
#include "platform/runtime/event_loop.hpp"
#include "platform/runtime/runtime.hpp"

#include <boost/asio/error.hpp>
#include <boost/system/system_error.hpp>

namespace tallowick {
namespace {

Result<> outcome_of(const std::exception_ptr& failure) {
    try {
        if (failure) {
            std::rethrow_exception(failure);
        }
        return {};
    } catch (const Error& error) {
        return fail(error);
    } catch (const boost::system::system_error& error) {
        const bool cancelled = error.code() == boost::asio::error::operation_aborted;
        return cancelled ? fail("task was cancelled") : fail("task failed: {}", error.code().message());
    } catch (const std::exception& error) {
        return fail("task failed: {}", error.what());
    }
}

} // namespace

struct TaskHandle::State {
    EventLoop* loop = nullptr;
    EventLoop::Cancellation cancellation;
    Result<> outcome;
    Event ended;
};

void TaskHandle::abort() const {
    if (!has_ended()) {
        state_->loop->cancel(state_->cancellation);
    }
}

Async<> TaskHandle::join() const {
    const std::shared_ptr<State> state = state_;
    co_await state->ended.wait();
    unwrap(state->outcome);
}

bool TaskHandle::has_ended() const {
    return state_->ended.is_set();
}

TaskHandle spawn(Async<> work, Placement placement, std::move_only_function<void(const Result<>&)> on_end) {
    EventLoop& here = EventLoop::current();
    TaskHandle task;
    task.state_ = std::make_shared<TaskHandle::State>();
    task.state_->loop = placement == Placement::this_thread ? &here : &here.runtime().next_loop();
    // Held weakly: nobody may be left to ask for the outcome.
    auto done = [weak = std::weak_ptr(task.state_), on_end = std::move(on_end)](std::exception_ptr failure) mutable {
        const Result<> outcome = outcome_of(failure);
        if (const auto state = weak.lock()) {
            state->outcome = outcome;
            state->ended.set();
        }
        if (on_end) {
            on_end(outcome);
        }
    };
    task.state_->cancellation = task.state_->loop->start(std::move(work), std::move(done));
    return task;
}

} // namespace tallowick
