/*
 * Writes the caller's own user row and ends sessions, through the client that each Change carries.
 * Logging out and revoking share one update, which stamps the session's row rather than deleting
 * it. Where an action has a check, it throws before the first write. Only revoking sets a subject,
 * the session's owner, which the dispatcher puts into the audit record.
 */
#include "accounts/actions/profile.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/roles.hpp"
#include "accounts/text_checks.hpp"
#include "platform/base/text.hpp"

namespace tallowick::actions {
namespace {

constexpr std::size_t max_email_size = 254;
constexpr std::size_t max_avatar_characters = 12;

bool valid_email(std::string_view email) {
    // An empty address passes, so a user can clear it; otherwise an at sign anywhere is enough.
    return email.size() <= max_email_size && (email.empty() || email.contains('@'));
}

Async<> end_session(postgres::Client& db, std::int64_t sid) {
    co_await db.execute("UPDATE tw_sessions SET revoked_at=now() WHERE id=$1", sid);
}

} // namespace

Async<Changed> logout(const Change& change) {
    co_await end_session(change.db, change.caller.sid);
    co_return Changed{};
}

Async<Changed> edit_profile(const Change& change) {
    const Action& action = change.action;
    require(valid_text(action.name, max_name_characters) && valid_email(action.email) &&
                count_scalars(action.avatar) <= max_avatar_characters,
            codes::bad_input);
    co_await change.db.execute("UPDATE tw_users SET display_name=$2,email=$3,avatar=$4 WHERE id=$1", change.caller.uid,
                               action.name, action.email, action.avatar);
    co_return Changed{};
}

Async<Changed> revoke_session(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    const auto session = co_await db.query_optional("SELECT uid,role FROM tw_active WHERE sid=$1", action.target);
    require(session.has_value(), codes::bad_input);
    const std::int64_t owner = session->integer(0);
    // Nobody needs a role to end a session of their own; for another user's session, the role of
    // its owner decides.
    require(owner == caller.uid || can_manage(caller, session->text(1)), codes::denied);
    co_await end_session(db, action.target);
    co_return Changed{.subject = owner};
}

} // namespace tallowick::actions
