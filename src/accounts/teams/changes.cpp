/*
 * Saves, deletes and edits team sets, which span a set row, its approved agents, its steps and its
 * access list. save_set writes them in that order, because the other rows need the set's id and a
 * step needs the row of its agent. Statements are judged by the number of rows they touched, and a
 * wrong number fails. Nothing is undone here, so the caller must let its transaction roll back on
 * a failure.
 */
#include "accounts/teams/changes.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/text_checks.hpp"
#include "platform/base/text.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_steps = 6;
constexpr std::size_t max_approved_agents = 64;
constexpr std::size_t max_access_entries = 256;
constexpr std::size_t max_task_size = 8192;

/// Gives the set's id.
Async<std::int64_t> write_set(postgres::Client& db, const Action& action, std::string_view name) {
    if (action.target == 0) {
        const postgres::Row created =
            co_await db.query_one("INSERT INTO tw_teams(room_id,name) VALUES($1,$2) RETURNING id", action.room, name);
        co_return created.integer(0);
    }
    // The room is part of the condition, so a set of another room changes 0 rows and is denied
    // just like a missing one.
    const std::uint64_t changed = co_await db.execute(
        "UPDATE tw_teams SET name=$3,revision=revision+1 WHERE room_id=$1 AND id=$2", action.room, action.target, name);
    require(changed == 1, codes::denied);
    co_return action.target;
}

Async<> approve_agents(postgres::Client& db, std::int64_t set, const Action& action) {
    // Removes only the names that are no longer listed. Deleting all of them would lose the owners
    // of those that stay, whereas steps and access entries are simply written anew.
    co_await db.execute("DELETE FROM tw_team_agents WHERE team_id=$1 AND NOT(name=ANY($2))", set, action.allowed);
    // A name that is already approved meets the conflict clause and keeps its row, even if another
    // user is online under it now.
    co_await db.execute("INSERT INTO tw_team_agents(team_id,owner_id,name) "
                        "SELECT $1,u.id,g.name FROM tw_online g JOIN tw_users u ON u.username=g.username "
                        "WHERE g.room_id=$2 AND g.name=ANY($3) ON CONFLICT(team_id,name) DO NOTHING",
                        set, action.room, action.allowed);
    // Falls short when a name is new and not online, or is listed twice.
    const postgres::Row approved = co_await db.query_one("SELECT count(*) FROM tw_team_agents WHERE team_id=$1", set);
    // With "a", "a" and "b" allowed, the table holds 2 rows against a size of 3.
    require(approved.integer(0) == std::ssize(action.allowed), codes::bad_input);
}

Async<> write_steps(postgres::Client& db, std::int64_t set, const std::vector<Step>& steps) {
    co_await db.execute("DELETE FROM tw_team_steps WHERE team_id=$1", set);
    // Positions count up from 0 without a gap. run_set depends on that, as it takes the first
    // position without a step for the end.
    for (int position = 0; const auto& [agent, role, task] : steps) {
        require(!is_blank(task) && task.size() <= max_task_size && !task.contains('\0'), codes::bad_input);
        // The agent is looked up among the approved agents of this set, so approve_agents must
        // have run before. A step for any other name inserts 0 rows and fails.
        const std::uint64_t added =
            co_await db.execute("INSERT INTO tw_team_steps(team_id,agent_id,position,role,task) "
                                "SELECT team_id,id,$3,$4,$5 FROM tw_team_agents WHERE team_id=$1 AND name=$2",
                                set, agent, position++, profile_name(role), task);
        require(added == 1, codes::bad_input);
    }
}

Async<> write_access_list(postgres::Client& db, std::int64_t set, const std::vector<Permission>& permissions) {
    co_await db.execute("DELETE FROM tw_team_access WHERE team_id=$1", set);
    for (const auto& [username, access] : permissions) {
        // "ADM" cannot be granted through the list, since that level comes from
        // TeamCaller::set_admin.
        require(access == "PWR" || access == "USR", codes::bad_input);
        // An unknown, disabled or guest user selects no row, so one such entry fails the whole
        // save.
        const std::uint64_t added =
            co_await db.execute("INSERT INTO tw_team_access(team_id,user_id,privilege) "
                                "SELECT $1,id,$3 FROM tw_users WHERE username=$2 AND enabled AND role<>'guest'",
                                set, normal_username(username), access);
        require(added == 1, codes::bad_input);
    }
}

} // namespace

Async<> save_set(postgres::Client& db, TeamCaller caller, const Action& action) {
    require(caller.set_admin, codes::denied);
    const std::string_view name = trim(action.name);
    require(valid_text(name, max_name_characters), codes::bad_input);
    // A set without steps could not be run, as run_set fails when it has no replies.
    require(!action.steps.empty() && action.steps.size() <= max_steps, codes::bad_input);
    require(!action.allowed.empty() && action.allowed.size() <= max_approved_agents, codes::bad_input);
    require(action.permissions.size() <= max_access_entries, codes::bad_input);

    const std::int64_t set = co_await write_set(db, action, name);
    co_await approve_agents(db, set, action);
    co_await write_steps(db, set, action.steps);
    co_await write_access_list(db, set, action.permissions);
}

Async<> delete_set(postgres::Client& db, TeamCaller caller, const Action& action) {
    require(caller.set_admin, codes::denied);
    const std::uint64_t deleted =
        co_await db.execute("DELETE FROM tw_teams WHERE room_id=$1 AND id=$2", action.room, action.target);
    require(deleted == 1, codes::denied);
}

Async<> replace_member(postgres::Client& db, TeamCaller caller, const Action& action) {
    require(action.index.has_value(), codes::bad_input);
    // Only the target, the index and the name are used here. A request that fills in other parts
    // of a set is refused, so they are not silently ignored.
    require(action.steps.empty() && action.permissions.empty() && action.allowed.empty() && action.role.empty(),
            codes::denied);

    // Checks the right and raises the revision in one statement: a set admin passes by $3, anyone
    // else needs a "PWR" entry. It has to come before the update of the step, which tests neither
    // the room nor the caller.
    const std::uint64_t revised =
        co_await db.execute("UPDATE tw_teams t SET revision=revision+1 WHERE room_id=$1 AND id=$2 AND ($3 OR EXISTS("
                            "SELECT 1 FROM tw_team_access WHERE team_id=t.id AND user_id=$4 AND privilege='PWR'))",
                            action.room, action.target, caller.set_admin, caller.uid);
    require(revised == 1, codes::denied);

    // Only the agent changes, while the step keeps its role and task. An unknown position and a
    // name that is not approved both match 0 rows, and the failure must then take the raised
    // revision back with the transaction.
    const std::uint64_t replaced =
        co_await db.execute("UPDATE tw_team_steps s SET agent_id=g.id FROM tw_team_agents g "
                            "WHERE g.team_id=s.team_id AND s.team_id=$1 AND s.position=$2 AND g.name=$3",
                            action.target, action.index, action.name);
    require(replaced == 1, codes::denied);
}

} // namespace tallowick
