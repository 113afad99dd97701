#include "platform/runtime/async.hpp"

#include "platform/runtime/event_loop.hpp"
#include "platform/runtime/wakeup.hpp"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/deferred.hpp>
#include <boost/asio/experimental/parallel_group.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tallowick {
namespace {

namespace asio = boost::asio;

template <class Condition>
auto run_pair(Async<> first, Async<> second, Condition cancel_when) {
    const auto executor = EventLoop::current().executor();
    return asio::experimental::make_parallel_group(asio::co_spawn(executor, std::move(first), asio::deferred),
                                                   asio::co_spawn(executor, std::move(second), asio::deferred))
        .async_wait(cancel_when, asio::use_awaitable);
}

} // namespace

Async<> sleep_for(Duration duration) {
    co_await sleep_until(Clock::now() + duration);
}

Async<> sleep_until(Instant instant) {
    asio::steady_timer timer(EventLoop::current().context(), instant);
    co_await timer.async_wait(asio::use_awaitable);
}

Async<> detail::deadline_timer(Duration limit, bool& expired) {
    asio::steady_timer timer(EventLoop::current().context(), limit);
    const auto [failure] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    expired = !failure;
}

void detail::throw_cancelled() {
    throw boost::system::system_error(asio::error::operation_aborted);
}

Async<> yield_now() {
    return asio::post(EventLoop::current().context(), asio::use_awaitable);
}

Async<> sleep_forever() {
    const Wakeup never;
    co_await never.wait();
}

Async<std::size_t> race(Async<> first, Async<> second) {
    const auto [order, first_failure, second_failure] =
        co_await run_pair(std::move(first), std::move(second), asio::experimental::wait_for_one());
    if (const std::exception_ptr failure = order[0] == 0 ? first_failure : second_failure) {
        std::rethrow_exception(failure);
    }
    co_return order[0];
}

Async<> run_both(Async<> first, Async<> second) {
    const auto [order, first_failure, second_failure] =
        co_await run_pair(std::move(first), std::move(second), asio::experimental::wait_for_one_error());
    for (const std::size_t index : order) {
        if (const std::exception_ptr failure = index == 0 ? first_failure : second_failure) {
            std::rethrow_exception(failure);
        }
    }
}

} // namespace tallowick
