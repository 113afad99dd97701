/*
 * Routes an action by its name. Set-up and login run before any token is looked at; team,
 * transcript and info actions go to their own functions with the bearer's digest; whatever is left
 * goes to make_change. That runs the table's password step, if there is one, before it takes the
 * store's lock. Under the lock it looks the session up afresh, then applies the change and writes
 * its audit record in one transaction.
 */
#include "accounts/dispatcher.hpp"

#include "accounts/actions/info.hpp"
#include "accounts/actions/invitations.hpp"
#include "accounts/actions/members.hpp"
#include "accounts/actions/password_step.hpp"
#include "accounts/actions/profile.hpp"
#include "accounts/actions/rooms.hpp"
#include "accounts/actions/sign_in.hpp"
#include "accounts/actions/users.hpp"
#include "accounts/audit.hpp"
#include "accounts/error_codes.hpp"
#include "accounts/teams/team_sets.hpp"
#include "accounts/text_checks.hpp"
#include "accounts/transcript.hpp"

#include <algorithm>
#include <array>

namespace tallowick {
namespace {

/// An action that changes the store for a signed-in caller.
struct ChangeAction {
    // Compared with the name in the request, case included, and written to the audit record as the
    // event.
    std::string_view name;
    Async<Changed> (*apply)(const Change&);
    /// For the actions that hash or verify a password first.
    Async<NewHash> (*password_step)(const PasswordStep&) = nullptr;
};

constexpr auto change_actions = std::to_array<ChangeAction>({
    {"logout", actions::logout},
    {"profile", actions::edit_profile},
    {"revoke", actions::revoke_session},
    {"createUser", actions::add_user, hash_for_another_user},
    {"disable", actions::disable_user},
    {"enable", actions::enable_user},
    {"setRole", actions::set_role},
    {"reset", actions::reset_password, hash_for_another_user},
    {"changePassword", actions::change_password, verify_old_and_hash_new},
    {"createRoom", actions::create_room, hash_for_protected_room},
    {"join", actions::join_room, verify_room_password},
    {"grant", actions::grant_membership},
    {"removeMember", actions::remove_member},
    {"invite", actions::invite},
    {"redeem", actions::redeem},
});

// Holds the lock for the lookup alone, so that it is free again when the password step starts.
Async<ActiveSession> authenticate(Store& store, std::string_view digest) {
    const auto db = co_await store.lock();
    co_return co_await session_by_digest(*db, digest);
}

Async<json::Value> make_change(const AccountsState& state, std::string_view digest, const Action& action) {
    const auto known = std::ranges::find(change_actions, action.action, &ChangeAction::name);
    // Stays empty for an action without a password step.
    NewHash new_hash;
    if (known != change_actions.end() && known->password_step) {
        const ActiveSession caller = co_await authenticate(*state.store, digest);
        new_hash = co_await known->password_step({state, caller, action});
    }

    const auto db = co_await state.store->lock();
    // Under the lock that the change is made under: the session may have been revoked during the hashing.
    const ActiveSession caller = co_await session_by_digest(*db, digest);
    // Checked only after the session, so an unknown action with a dead token fails for the token.
    // The lines below dereference the entry and rely on this check.
    require(known != change_actions.end(), codes::bad_input);

    postgres::Transaction transaction = co_await db->begin();
    Changed changed = co_await known->apply({*db, caller, action, new_hash});
    // The subject and the room come from the action itself, which leaves empty what does not
    // apply.
    co_await write_audit(*db,
                         {.actor = caller.uid, .event = known->name, .subject = changed.subject, .room = changed.room});
    co_await transaction.commit();
    co_return std::move(changed.answer);
}

} // namespace

Async<json::Value> account_dispatcher(const AccountsState& state, const http::Headers& headers, Action action) {
    // Done once for every action, so that the rate limit, the login lookup and a new user's row
    // all see the same form of a name.
    action.username = normal_username(action.username);
    if (action.action == "setup") {
        co_return co_await actions::setup(state, action);
    }
    if (action.action == "login") {
        co_return co_await actions::login(state, action);
    }

    const std::string digest = unwrap(bearer_digest(headers));
    if (is_team_action(action)) {
        co_return co_await team_sets(state, headers, digest, action);
    }
    if (is_transcript_action(action)) {
        co_return co_await room_transcript(state, digest, action);
    }
    if (action.action == "info") {
        co_return co_await actions::info(state, digest);
    }
    co_return co_await make_change(state, digest, action);
}

} // namespace tallowick
