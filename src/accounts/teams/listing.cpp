/*
 * Lists a room's sets with one query, in which SQL decides what the caller may see and the C++
 * only reshapes rows into JSON. The functions read columns by number, so the order in visible_sets
 * must stay in step with listed_set.
 */
#include "accounts/teams/listing.hpp"

namespace tallowick {
namespace {

/// The three lists come as JSON, and as NULL where they are empty or not for the caller's eyes.
constexpr postgres::Sql visible_sets = R"(
    SELECT t.id,t.name,CASE WHEN $3 THEN 'ADM' ELSE own.privilege END,
        (SELECT json_agg(json_build_object('name',a.name,'role',s.role,'task',s.task) ORDER BY s.position)::text
         FROM tw_team_steps s JOIN tw_team_agents a ON a.id=s.agent_id WHERE s.team_id=t.id),
        (SELECT json_agg(a.name ORDER BY a.name)::text
         FROM tw_team_agents a WHERE a.team_id=t.id AND ($3 OR own.privilege='PWR')),
        (SELECT json_agg(json_build_object('username',u.username,'access',x.privilege) ORDER BY u.username)::text
         FROM tw_team_access x JOIN tw_users u ON u.id=x.user_id WHERE x.team_id=t.id AND $3)
    FROM tw_teams t LEFT JOIN tw_team_access own ON own.team_id=t.id AND own.user_id=$2
    WHERE t.room_id=$1 AND ($3 OR own.id IS NOT NULL) ORDER BY lower(t.name))";

// NULL becomes an empty array, so a "USR" caller gets an empty "allowed" and cannot tell a hidden
// list from an empty one.
json::Value list_in(const postgres::Row& row, int column) {
    return unwrap(json::from_text<json::Value>(row.optional_text(column).value_or("[]")));
}

json::Value listed_set(const postgres::Row& row) {
    return {{"id", row.integer(0)},          {"name", row.text(1)},      {"access", row.text(2)},
            {"assigned", row.text(2)},       {"steps", list_in(row, 3)}, {"allowed", list_in(row, 4)},
            {"permissions", list_in(row, 5)}};
}

} // namespace

Async<json::Value> list_sets(postgres::Client& db, std::int64_t room, TeamCaller caller) {
    // A set admin gets every set of the room, with or without an access entry. For others the left
    // join must have found their own entry.
    const postgres::Rows sets = co_await db.query(visible_sets, room, caller.uid, caller.set_admin);
    co_return json::Value{{"admin", caller.set_admin}, {"sets", json::array_of(sets, listed_set)}};
}

} // namespace tallowick
