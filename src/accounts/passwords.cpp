/*
 * Hashes a new password, or checks one against a stored hash, as a blocking job. The cheap
 * refusals come first: the length in bytes, then a permit taken without waiting. The job owns its
 * strings and its permit, and its result or refusal is raised again when the coroutine resumes.
 */
#include "accounts/passwords.hpp"

#include "accounts/error_codes.hpp"
#include "platform/base/text.hpp"
#include "platform/crypto/password_hash.hpp"
#include "platform/runtime/blocking.hpp"
#include "platform/runtime/semaphore.hpp"

namespace tallowick {
namespace {

constexpr std::size_t min_password_characters = 15;
constexpr std::size_t max_password_bytes = 512;
constexpr std::size_t max_concurrent_hashes = 3;

// One semaphore for the process, made on first use and shared by all calls.
const Semaphore& hash_permits() {
    static const Semaphore permits(max_concurrent_hashes);
    return permits;
}

Result<std::string> password_task(const std::string& password, const std::optional<std::string>& stored,
                                  [[maybe_unused]] Permit permit) {
    if (!stored) {
        // Characters are counted here, not bytes: fifteen two-byte letters pass although they take
        // 30 bytes.
        if (count_scalars(password) < min_password_characters || is_blank(password)) {
            return fail(refusal(codes::password_rules));
        }
        return argon2_hash(password);
    }
    const Result<bool> matches = argon2_matches(password, *stored);
    if (!matches) {
        return fail(matches.error());
    }
    if (!*matches) {
        return fail(refusal(codes::invalid_login));
    }
    return *stored;
}

} // namespace

Async<std::string> hash_password_guarded(std::string password, std::optional<std::string> stored) {
    // Checked before a permit is taken, so an oversized password never uses up one of the three.
    require(password.size() <= max_password_bytes, codes::password_rules);
    std::optional<Permit> permit = hash_permits().try_acquire();
    require(permit.has_value(), codes::slow_down);
    // The permit travels with the job, so that hanging up frees nothing while the hash still holds its memory.
    auto job = [password = std::move(password), stored = std::move(stored), permit = *std::move(permit)]() mutable {
        return password_task(password, stored, std::move(permit));
    };
    co_return unwrap(co_await run_blocking(std::move(job)));
}

} // namespace tallowick
