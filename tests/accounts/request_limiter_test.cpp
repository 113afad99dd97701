/*
 * Checks a limiter with two bounds, 8 attempts for a key and 100 overall, each over a window of 60
 * seconds. The instants are made up from one start, so no test sleeps.
 */
#include "accounts/request_limiter.hpp"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

using Attempt = RequestLimiter::Attempt;

/// How many of `tries` attempts pass.
int passed(RequestLimiter& limiter, int tries, Attempt kind, std::string_view who, Instant now) {
    int count = 0;
    for (int i = 0; i < tries; ++i) {
        count += limiter.check(kind, who, now) ? 1 : 0;
    }
    return count;
}

TEST(RequestLimiter, PassesEightForAKeyInAWindowThatRefusalsDoNotProlong) {
    RequestLimiter limiter;
    const Instant start = Clock::now();
    EXPECT_EQ(passed(limiter, 10, Attempt::sign_in, "ada", start), 8);
    EXPECT_EQ(limiter.check(Attempt::sign_in, "ada", start + 59'999ms).error().message(), "slowDown");
    // All eight pass again, so neither the two refusals at the start nor the one at 59.999 s
    // counted.
    EXPECT_EQ(passed(limiter, 10, Attempt::sign_in, "ada", start + 60s), 8);
}

TEST(RequestLimiter, LetsNoUserNameUseUpAnotherKindOfKey) {
    RequestLimiter limiter;
    const Instant now = Clock::now();
    // Some of these names look like keys of another kind. The 63 tries in this test stay below the
    // overall 100, so a shortfall can only come from a shared key.
    for (const std::string_view name : {"*", "", "7", "u:7", "r:7"}) {
        EXPECT_EQ(passed(limiter, 9, Attempt::sign_in, name, now), 8) << name;
    }
    EXPECT_EQ(passed(limiter, 9, Attempt::password_change, "7", now), 8);
    EXPECT_EQ(passed(limiter, 9, Attempt::room_join, "7", now), 8);
}

TEST(RequestLimiter, PassesAHundredOverallAndChargesNoKeyForTheRest) {
    RequestLimiter limiter;
    const Instant start = Clock::now();
    for (int user = 0; user < 100; ++user) {
        EXPECT_TRUE(limiter.check(user % 2 ? Attempt::sign_in : Attempt::room_join, std::to_string(user), start));
    }
    // Had these 20 refusals been charged to the key at 30 s, they would still count against it at
    // 60 s.
    EXPECT_EQ(passed(limiter, 20, Attempt::password_change, "1", start + 30s), 0);
    EXPECT_EQ(passed(limiter, 20, Attempt::password_change, "1", start + 60s), 8);
}

} // namespace
} // namespace tallowick
