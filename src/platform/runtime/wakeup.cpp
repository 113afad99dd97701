#include "platform/runtime/wakeup.hpp"

#include "platform/runtime/event_loop.hpp"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tallowick {

namespace asio = boost::asio;
using boost::system::error_code;

/// Touched only on the waiter's loop.
struct Wakeup::State {
    EventLoop& loop = EventLoop::current();
    bool woken = false;
    std::move_only_function<void(error_code)> resume;

    void cancel_wait() {
        // Never resumed inline: that would destroy the cancellation handler that is calling.
        if (resume) {
            loop.post([resume = std::exchange(resume, nullptr)]() mutable { resume(asio::error::operation_aborted); });
        }
    }
};

Wakeup::Wakeup() : state_(std::make_shared<State>()) {}

Async<> Wakeup::wait() const {
    const std::shared_ptr<State> state = state_;
    if (!state->woken) {
        const auto suspend = [&state](auto handler) {
            if (auto slot = asio::get_associated_cancellation_slot(handler); slot.is_connected()) {
                slot.assign([state](asio::cancellation_type) { state->cancel_wait(); });
            }
            state->resume = std::move(handler);
        };
        co_await asio::async_initiate<decltype(asio::use_awaitable), void(error_code)>(suspend, asio::use_awaitable);
    }
    state->woken = false;
}

void Wakeup::wake() const {
    asio::post(state_->loop.context(), [state = state_] {
        state->woken = true;
        if (state->resume) {
            std::exchange(state->resume, nullptr)(error_code());
        }
    });
}

} // namespace tallowick
