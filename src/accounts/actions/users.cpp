/*
 * Creates users and changes their role, password or enabled mark. The actions on another user
 * first go through managed_user, which locks the row and checks the caller's rights, and then
 * through update_user, which writes one column and revokes sessions. Both steps need the
 * transaction that the dispatcher has opened, since the row lock lasts only until it ends.
 * Changing one's own password skips the first step.
 */
#include "accounts/actions/users.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/roles.hpp"
#include "accounts/text_checks.hpp"

namespace tallowick::actions {
namespace {

bool may_give_role(const ActiveSession& caller, std::string_view role) {
    // Leaves out "root", which setup alone gives, by calling create_user directly.
    return (role == "admin" || role == "user" || role == "guest") && can_manage(caller, role);
}

/// Locks the row of the user `target`, who must be somebody else whom the caller can manage, and gives its id.
Async<std::int64_t> managed_user(const Change& change) {
    const std::int64_t uid = change.action.target;
    // The lock keeps the role that is checked here from changing before the update that relies on
    // it.
    const auto user = co_await change.db.query_optional("SELECT role FROM tw_users WHERE id=$1 FOR UPDATE", uid);
    require(user.has_value(), codes::bad_input);
    // Refusing the caller's own id keeps administrators from disabling or demoting themselves.
    require(uid != change.caller.uid && can_manage(change.caller, user->text(0)), codes::denied);
    co_return uid;
}

/// Sets one column of the user to `value`, and signs the user out everywhere but in the calling session.
template <class T>
Async<Changed> update_user(const Change& change, std::int64_t uid, postgres::Sql update, const T& value) {
    co_await change.db.execute(update, uid, value);
    // The exception for the calling session matters only in change_password, as the other actions
    // never have the caller as their user. Sessions revoked earlier keep their time.
    co_await change.db.execute("UPDATE tw_sessions SET revoked_at=now() "
                               "WHERE device_id IN (SELECT id FROM tw_devices WHERE user_id=$1) "
                               "AND revoked_at IS NULL AND id<>$2",
                               uid, change.caller.sid);
    co_return Changed{.subject = uid};
}

// All three take the id as $1 and the value as $2, the order in which update_user passes them.
constexpr postgres::Sql update_enabled = "UPDATE tw_users SET enabled=$2 WHERE id=$1";
constexpr postgres::Sql update_role = "UPDATE tw_users SET role=$2 WHERE id=$1";
constexpr postgres::Sql update_password = "UPDATE tw_users SET password_hash=$2 WHERE id=$1";

} // namespace

Async<std::int64_t> create_user(postgres::Client& db, const Action& action, std::string_view password_hash,
                                std::string_view role) {
    const postgres::Row valid = co_await db.query_one("SELECT tw_valid_username($1)", action.username);
    // For the username "ada" and no name, the user is shown as "ada" and gets the personal room
    // "@ada".
    const std::string& display_name = action.name.empty() ? action.username : action.name;
    require(valid.boolean(0) && valid_text(display_name, max_name_characters), codes::bad_input);

    const postgres::Row user = co_await db.query_one(
        "INSERT INTO tw_users(username,display_name,password_hash,role) VALUES($1,$2,$3,$4) RETURNING id",
        action.username, display_name, password_hash, role);
    const std::int64_t uid = user.integer(0);
    co_await db.execute("INSERT INTO tw_rooms(name,owner_id,kind) VALUES($1,$2,'personal')", "@" + action.username,
                        uid);
    co_return uid;
}

Async<Changed> add_user(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    require(may_give_role(caller, action.role), codes::denied);
    // The hash is dereferenced unchecked, so the dispatcher's table must keep a password step
    // beside this action.
    co_return Changed{.subject = co_await create_user(db, action, *new_hash, action.role)};
}

Async<Changed> disable_user(const Change& change) {
    const std::int64_t uid = co_await managed_user(change);
    co_return co_await update_user(change, uid, update_enabled, false);
}

Async<Changed> enable_user(const Change& change) {
    const std::int64_t uid = co_await managed_user(change);
    co_return co_await update_user(change, uid, update_enabled, true);
}

Async<Changed> set_role(const Change& change) {
    const std::int64_t uid = co_await managed_user(change);
    // managed_user has checked the role that the user has now; this checks the one it would get.
    require(may_give_role(change.caller, change.action.role), codes::denied);
    co_return co_await update_user(change, uid, update_role, change.action.role);
}

Async<Changed> reset_password(const Change& change) {
    const std::int64_t uid = co_await managed_user(change);
    co_return co_await update_user(change, uid, update_password, change.new_hash);
}

Async<Changed> change_password(const Change& change) {
    co_return co_await update_user(change, change.caller.uid, update_password, change.new_hash);
}

} // namespace tallowick::actions
