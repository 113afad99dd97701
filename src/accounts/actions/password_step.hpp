#pragma once

#include "accounts/session.hpp"
#include "accounts/state.hpp"
#include "records/action.hpp"

#include <optional>
#include <string>

// The password work that comes before an action's transaction, so that nobody waits for the store while it hashes.
namespace tallowick {

struct PasswordStep {
    const AccountsState& state;
    const ActiveSession& caller;
    const Action& action;
};

/// The PHC string of the action's `password`, where the action sets one.
using NewHash = std::optional<std::string>;

/// Only for administrators.
Async<NewHash> hash_for_another_user(const PasswordStep& step);
Async<NewHash> verify_old_and_hash_new(const PasswordStep& step);
Async<NewHash> hash_for_protected_room(const PasswordStep& step);
/// Passes for a visible room that has no password. The owner gives the password like anybody else.
Async<NewHash> verify_room_password(const PasswordStep& step);

} // namespace tallowick
