#pragma once

#include "accounts/teams/caller.hpp"
#include "records/action.hpp"

// Each runs in its caller's transaction, on the set `target` of `room`. A changed set gets a new revision, by which a
// run that is under way notices.
namespace tallowick {

/// Makes a new set when `target` is 0. An agent that the set has not approved before must be online, and is bound to
/// the user who owns it now; one that it has keeps its owner.
Async<> save_set(postgres::Client& db, TeamCaller caller, const Action& action);

Async<> delete_set(postgres::Client& db, TeamCaller caller, const Action& action);

/// Gives the step `index` to the approved agent `name`.
Async<> replace_member(postgres::Client& db, TeamCaller caller, const Action& action);

} // namespace tallowick
