/*
 * Checks passwords and computes new hashes for actions that carry one. Each step gives the hash to
 * store, or none when there is nothing to store. The store is locked only inside the two lookup
 * helpers, so it is free again while a password is hashed.
 */
#include "accounts/actions/password_step.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/passwords.hpp"
#include "accounts/roles.hpp"

namespace tallowick {
namespace {

using Attempt = RequestLimiter::Attempt;

Async<std::string> user_password_hash(Store& store, std::int64_t uid) {
    const auto db = co_await store.lock();
    co_return (co_await db->query_one("SELECT password_hash FROM tw_users WHERE id=$1", uid)).text(0);
}

Async<std::optional<std::string>> room_password_hash(Store& store, std::int64_t sid, std::int64_t room) {
    const auto db = co_await store.lock();
    const auto row = co_await db->query_optional(
        "SELECT r.password_hash FROM tw_access a JOIN tw_rooms r ON a.room_id=r.id WHERE a.sid=$1 AND r.id=$2", sid,
        room);
    // No row means that the session has no access to the room; a row with a null hash means a room
    // without a password.
    require(row.has_value(), codes::denied);
    co_return row->optional_text(0);
}

} // namespace

Async<NewHash> hash_for_another_user(const PasswordStep& step) {
    require(is_admin(step.caller), codes::denied);
    co_return co_await hash_password_guarded(step.action.password);
}

Async<NewHash> verify_old_and_hash_new(const PasswordStep& step) {
    const auto& [state, caller, action] = step;
    // Comes before the lookup and the hashing, so a refused attempt costs neither.
    unwrap(state.limiter->check(Attempt::password_change, std::to_string(caller.uid)));
    const std::string stored = co_await user_password_hash(*state.store, caller.uid);
    // The result is dropped, so only a failure thrown here keeps the new password from being
    // hashed.
    co_await hash_password_guarded(action.old, stored);
    co_return co_await hash_password_guarded(action.password);
}

Async<NewHash> hash_for_protected_room(const PasswordStep& step) {
    if (step.action.kind != "protected") {
        co_return std::nullopt;
    }
    co_return co_await hash_password_guarded(step.action.password);
}

Async<NewHash> verify_room_password(const PasswordStep& step) {
    const auto& [state, caller, action] = step;
    // A room without a stored hash skips both the limiter and the check.
    if (const auto stored = co_await room_password_hash(*state.store, caller.sid, action.room)) {
        unwrap(state.limiter->check(Attempt::room_join, std::to_string(caller.uid)));
        co_await hash_password_guarded(action.password, stored);
    }
    co_return std::nullopt;
}

} // namespace tallowick
