#include "platform/runtime/lock.hpp"
#include "platform/runtime/task_group.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

Async<> append(Mutex<std::string>& log, char mark) {
    *co_await log.lock() += mark;
}

ASYNC_TEST(Mutex, ServesInOrderAndSkipsCancelledWaiters) {
    Mutex<std::string> log;
    std::optional held = co_await log.lock();
    const std::array waiters{spawn(append(log, 'a')), spawn(append(log, 'b')), spawn(append(log, 'c')),
                             spawn(append(log, 'd'))};
    co_await sleep_for(1ms);
    waiters[2].abort();
    // The first waiter is cancelled and given the lock in the same breath, and must pass it on.
    waiters[0].abort();
    held.reset();
    co_await waiters[3].join();
    EXPECT_EQ(*co_await log.lock(), "bd");
}

Async<int> count_impatiently(Mutex<int>& counter) {
    int counted = 0;
    for (int round = 0; round < 300; ++round) {
        if (const auto value = co_await attempt(with_deadline(round % 3 * 50us, counter.lock()))) {
            const int before = **value;
            co_await sleep_for(1us);
            **value = before + 1;
            ++counted;
        }
    }
    co_return counted;
}

ASYNC_TEST(Mutex, ExcludesAcrossThreadsWhileWaitersGiveUp) {
    Mutex<int> counter;
    TaskGroup<int> group;
    for (int i = 0; i < 8; ++i) {
        group.spawn(count_impatiently(counter));
    }
    int total = 0;
    while (const auto counted = co_await group.next()) {
        total += *counted;
    }
    EXPECT_GT(total, 0);
    EXPECT_EQ(*co_await counter.lock(), total);
}

Async<> write_one(RwLock<int>& lock) {
    *co_await lock.write() = 1;
}

ASYNC_TEST(RwLock, ReadersShareAndAWaitingWriterHoldsBackLaterOnes) {
    RwLock<int> lock;
    std::optional reader = co_await lock.read();
    EXPECT_EQ(*co_await lock.read(), 0);
    spawn(write_one(lock));
    co_await sleep_for(1ms);
    EXPECT_EQ(co_await message_of(with_deadline(5ms, lock.read())), "deadline has elapsed");
    reader.reset();
    EXPECT_EQ(*co_await lock.read(), 1);
}

} // namespace
} // namespace tallowick
