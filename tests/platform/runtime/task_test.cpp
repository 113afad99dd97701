#include "platform/base/scope_exit.hpp"
#include "platform/runtime/blocking.hpp"
#include "platform/runtime/event.hpp"
#include "platform/runtime/event_loop.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/task_group.hpp"
#include "support/async_test.hpp"

#include <latch>

namespace tallowick {
namespace {

Async<> hold_forever(Permit) {
    co_await sleep_forever();
}

Async<int> after(Duration delay, int value) {
    co_await sleep_for(delay);
    co_return value;
}

Async<int> broken() {
    throw Error("broken");
    co_return 0;
}

Async<> fail_soon() {
    co_await sleep_for(1ms);
    throw Error("broken");
}

Async<int> hold_until(Event& event, Permit) {
    co_await event.wait();
    co_return 7;
}

ASYNC_TEST(Deadline, GivesTheValueTheFailureOrItsOwnError) {
    EXPECT_EQ(co_await with_deadline(1h, after(1ms, 7)), 7);
    EXPECT_EQ(co_await message_of(with_deadline(1h, broken())), "broken");
    EXPECT_EQ(co_await message_of(with_deadline(1ms, after(1h, 7))), "deadline has elapsed");
    EXPECT_EQ(co_await message_of(with_deadline(1ms, with_deadline(1h, sleep_forever(), "inner"), "outer")), "outer");
}

ASYNC_TEST(Race, TheLoserHasUnwoundWhenItReturns) {
    const Semaphore slot(1);
    EXPECT_EQ(co_await race(hold_forever(*slot.try_acquire()), sleep_for(1ms)), 1U);
    EXPECT_EQ(slot.available(), 1U);
    EXPECT_EQ(co_await message_of(run_both(hold_forever(*slot.try_acquire()), fail_soon())), "broken");
    EXPECT_EQ(slot.available(), 1U);
}

ASYNC_TEST(TaskHandle, AbortAtAnyMomentReleasesWhatTheTaskOwned) {
    const Semaphore slot(1);
    for (int round = 0; round < 500; ++round) {
        const TaskHandle task = spawn(with_deadline(1h, hold_forever(*slot.try_acquire())), Placement::any_thread);
        if (round % 2 == 1) {
            co_await sleep_for(10us);
        }
        task.abort();
        EXPECT_EQ(co_await message_of(task.join()), "task was cancelled");
        EXPECT_EQ(slot.available(), 1U);
        task.abort();
    }
}

ASYNC_TEST(TaskHandle, RunToEndOutlivesItsCaller) {
    const Semaphore slot(1);
    Event finish;
    EXPECT_FALSE(co_await attempt(with_deadline(1ms, run_to_end(hold_until(finish, *slot.try_acquire())))));
    EXPECT_EQ(slot.available(), 0U);
    finish.set();
    co_await slot.acquire();
    EXPECT_EQ(co_await run_to_end(after(1ms, 3)), 3);
}

ASYNC_TEST(TaskGroup, YieldsValuesAndFailuresAndAbortsTheRest) {
    const Semaphore slot(1);
    Event never;
    {
        TaskGroup<int> group;
        EXPECT_EQ(co_await group.next(), std::nullopt);
        group.spawn(hold_until(never, *slot.try_acquire()));
        group.spawn(after(1ms, 2));
        EXPECT_EQ(co_await group.next(), 2);
        group.spawn(broken());
        EXPECT_EQ(co_await message_of(group.next()), "broken");
    }
    co_await slot.acquire();
}

ASYNC_TEST(Blocking, AnAbandonedWaiterReturnsWhileItsJobRunsOn) {
    const Semaphore slot(1);
    const auto gate = std::make_shared<std::latch>(1);
    auto job = [gate, permit = *slot.try_acquire()] { gate->wait(); };
    EXPECT_EQ(co_await message_of(with_deadline(5ms, run_blocking(std::move(job)))), "deadline has elapsed");
    EXPECT_EQ(slot.available(), 0U);
    EXPECT_EQ(co_await run_blocking([] { return 4; }), 4);
    EXPECT_EQ(co_await message_of(run_blocking([] { throw Error("broken"); })), "broken");
    gate->count_down();
    co_await slot.acquire();
}

Async<> spawn_holders(Semaphore slots) {
    while (auto permit = slots.try_acquire()) {
        spawn(hold_forever(*std::move(permit)), Placement::any_thread);
    }
    co_return;
}

TEST(Runtime, EndsItsTasksWhenDestroyed) {
    const Semaphore slots(20);
    Runtime(3).block_on(spawn_holders(slots));
    EXPECT_EQ(slots.available(), 20U);
}

/// Tells, as it unwinds, whether its loop was closing then.
Async<> tell_on_the_way_out(Event& started, std::optional<bool>& closing) {
    EXPECT_FALSE(EventLoop::current().is_closing());
    const ScopeExit tell([&closing] { closing = EventLoop::current().is_closing(); });
    started.set();
    co_await sleep_forever();
}

// So that a task can tell from a cancellation that what it starts now would be cancelled too.
TEST(Runtime, IsClosingForTheTasksThatItsEndCancels) {
    Event started;
    std::optional<bool> closing;
    {
        Runtime ending(1);
        ending.start(tell_on_the_way_out(started, closing));
        ending.block_on(started.wait());
    }
    EXPECT_EQ(closing, true);
}

} // namespace
} // namespace tallowick
