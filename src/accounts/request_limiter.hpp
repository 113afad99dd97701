#pragma once

#include "platform/base/error.hpp"
#include "platform/base/time.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tallowick {

/// Slows down the guessing of passwords: in a minute, 8 attempts pass for one key and 100 for all keys together.
class RequestLimiter {
public:
    /// Each kind has keys of its own, so no user name can use up the attempts of a signed-in user.
    enum class Attempt { sign_in, password_change, room_join };

    /// Counts one attempt by `who`, a user name or a user id, whether or not it is refused with "slowDown".
    Result<> check(Attempt kind, std::string_view who, Instant now = Clock::now());

private:
    /// The key without a kind counts every attempt.
    using Key = std::pair<std::optional<Attempt>, std::string>;

    struct Window {
        Instant start;
        std::uint64_t count = 0;
    };

    std::uint64_t count(Key key, Instant now);

    std::mutex mutex_;
    std::map<Key, Window> windows_;
};

} // namespace tallowick
