/*
 * Routes an action on a room's team sets. A run goes to `run_set`, while a listing or a change is
 * answered here under the store's lock. A change and its audit record share one transaction, and
 * the sets are listed after its commit.
 */
#include "accounts/teams/team_sets.hpp"

#include "accounts/audit.hpp"
#include "accounts/teams/changes.hpp"
#include "accounts/teams/listing.hpp"
#include "accounts/teams/run.hpp"

namespace tallowick {
namespace {

Async<> change_set(postgres::Client& db, TeamCaller caller, const Action& action) {
    postgres::Transaction transaction = co_await db.begin();
    if (action.action == "saveSet") {
        co_await save_set(db, caller, action);
    } else if (action.action == "deleteSet") {
        co_await delete_set(db, caller, action);
    } else {
        // Takes whatever is neither "saveSet" nor "deleteSet", so a new action needs a branch of
        // its own above.
        co_await replace_member(db, caller, action);
    }
    co_await write_audit(db, {.actor = caller.uid, .event = action.action, .room = action.room});
    co_await transaction.commit();
}

} // namespace

Async<json::Value> team_sets(const AccountsState& state, const http::Headers& headers, std::string_view digest,
                             const Action& action) {
    // Comes before the lock is taken: held here, it would stay taken for the whole run.
    if (action.action == "runSet") {
        co_return co_await run_set(state, headers, digest, action);
    }
    const auto db = co_await state.store->lock();
    const TeamCaller caller = co_await team_caller(*db, digest, action.room);
    if (action.action != "listSets") {
        co_await change_set(*db, caller, action);
    }
    co_return co_await list_sets(*db, action.room, caller);
}

} // namespace tallowick
