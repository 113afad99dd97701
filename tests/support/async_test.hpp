#pragma once

#include "platform/runtime/runtime.hpp"
#include "platform/runtime/stream.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

/// A test whose body is a coroutine, run on a runtime of its own. Use EXPECT_*: ASSERT_* cannot leave a coroutine.
#define ASYNC_TEST(suite, name)                                                                                        \
    static ::tallowick::Async<> suite##_##name##_body();                                                               \
    TEST(suite, name) {                                                                                                \
        ::tallowick::Runtime(4).block_on(suite##_##name##_body());                                                     \
    }                                                                                                                  \
    static ::tallowick::Async<> suite##_##name##_body()

namespace tallowick {

/// The message of a failure, or "ok": lets one table hold both kinds of case.
template <class T>
std::string message_of(const Result<T>& result) {
    return result ? "ok" : result.error().message();
}

template <class T>
Async<std::string> message_of(Async<T> work) {
    co_return message_of(co_await attempt(std::move(work)));
}

/// Waits until `condition` holds, and fails the test if it has not after a generous while.
Async<> eventually(std::function<bool()> condition);

/// All that arrives until the other end has finished sending.
Async<std::string> read_to_end(Stream& stream);

} // namespace tallowick
