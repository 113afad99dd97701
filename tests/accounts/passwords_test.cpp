/*
 * Checks the one function that both creates and verifies password hashes: given a password alone
 * it makes a new hash, and given a stored hash too it verifies against that. The last test covers
 * the limit on hashes that run at once.
 */
#include "accounts/passwords.hpp"
#include "platform/runtime/task.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

std::string repeated(std::string_view text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i) {
        result += text;
    }
    return result;
}

ASYNC_TEST(Passwords, FollowTheRulesWhenTheyAreNew) {
    // Fourteen "é" are 28 bytes and still too short, so the minimum of 15 counts characters.
    // Fifteen spaces are long enough but blank.
    const std::vector<std::pair<std::string, std::string>> cases{
        {repeated("é", 14), "passwordRules"},  {repeated("é", 15), "ok"},
        {repeated(" ", 15), "passwordRules"},  {repeated("x", 512), "ok"},
        {repeated("x", 513), "passwordRules"},
    };
    for (const auto& [password, outcome] : cases) {
        EXPECT_EQ(co_await message_of(hash_password_guarded(password)), outcome) << password;
    }
}

ASYNC_TEST(Passwords, AreSaltedAndVerifiedWhole) {
    // The explicit length of 28 keeps the NUL and the "staple" behind it, where a plain literal
    // would end after "battery".
    const std::string password("correct horse battery\0staple", 28);
    const std::string stored = co_await hash_password_guarded(password);
    EXPECT_THAT(stored, testing::MatchesRegex(R"(\$argon2id\$v=19\$m=19456,t=2,p=1\$.{22}\$.{43})"));
    EXPECT_NE(co_await hash_password_guarded(password), stored);

    EXPECT_EQ(co_await hash_password_guarded(password, stored), stored);
    // Would pass if hashing stopped at the NUL.
    EXPECT_EQ(co_await message_of(hash_password_guarded("correct horse battery", stored)), "invalidLogin");
    EXPECT_EQ(co_await message_of(hash_password_guarded(repeated("x", 513), stored)), "passwordRules");
    for (const char* malformed : {"", "$argon2id$v=19$m=0,t=0,p=0$$", "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHQ$"}) {
        EXPECT_EQ(co_await message_of(hash_password_guarded(password, malformed)), "invalidLogin") << malformed;
    }
}

ASYNC_TEST(Passwords, VerifyAgainstAHashMadeWithOtherParameters) {
    // Written by libargon2 itself, for a password that is too short to be set today.
    const std::string stored = "$argon2i$v=19$m=64,t=3,p=2$c2FsdHNhbHQ$X+xSFdmZk7qCUIaGq67k6A";
    EXPECT_EQ(co_await message_of(hash_password_guarded("short", stored)), "ok");
}

Async<> verify_slowly() {
    // At t=200, a hundred times the passes of a new hash, the work should far outlast the 10 ms
    // sleep below.
    co_await hash_password_guarded("any", "$argon2id$v=19$m=19456,t=200,p=1$c2FsdHNhbHQ$aGFzaGhhc2g");
}

ASYNC_TEST(Passwords, TakeThreePermitsWhichAnAbandonedHashKeepsUntilItEnds) {
    // The tasks share this thread, so each has taken its permit when the sleep ends.
    const std::vector<TaskHandle> hashes{spawn(verify_slowly()), spawn(verify_slowly()), spawn(verify_slowly())};
    co_await sleep_for(10ms);
    for (const TaskHandle& hash : hashes) {
        hash.abort();
        EXPECT_EQ(co_await message_of(hash.join()), "task was cancelled");
    }
    // Cancelling the tasks has not freed their permits. "short" gets "slowDown" and not
    // "passwordRules", so the permit comes before the rules.
    EXPECT_EQ(co_await message_of(hash_password_guarded("short")), "slowDown");

    // Ends once a finished hash gives its permit back; a permit that was never returned would hang
    // the test.
    while (co_await message_of(hash_password_guarded("short")) == "slowDown") {
        co_await sleep_for(10ms);
    }
}

} // namespace
} // namespace tallowick
