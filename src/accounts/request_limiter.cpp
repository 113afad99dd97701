#include "accounts/request_limiter.hpp"

#include "accounts/error_codes.hpp"
#include "platform/crypto/secret.hpp"

namespace tallowick {
namespace {

constexpr Duration window_length = 60s;
constexpr std::uint64_t max_attempts_per_key = 8;
constexpr std::uint64_t max_attempts_overall = 100;
constexpr std::size_t max_keys = 2048;

} // namespace

Result<> RequestLimiter::check(Attempt kind, std::string_view who, Instant now) {
    // A user name is counted before it is checked, and may be as long as a request. Its digest is not.
    Key key{kind, sha256(who)};

    const std::scoped_lock lock(mutex_);
    std::erase_if(windows_, [now](const auto& entry) { return now - entry.second.start >= window_length; });
    if (windows_.size() >= max_keys || count(Key(), now) > max_attempts_overall ||
        count(std::move(key), now) > max_attempts_per_key) {
        return fail(refusal(codes::slow_down));
    }
    return {};
}

std::uint64_t RequestLimiter::count(Key key, Instant now) {
    return ++windows_.try_emplace(std::move(key), Window{now}).first->second.count;
}

} // namespace tallowick
