/*
 * Keeps the workers of a room: registering and withdrawing write tw_agents, while the listing and
 * the name check read tw_online. An instance's row is inserted once and then renewed by further
 * registrations, and withdrawing only marks it offline. Sending the listing is split from reading
 * it, so a caller can do other work in between.
 */
#include "accounts/node_registry.hpp"

#include "accounts/error_codes.hpp"

#include <algorithm>
#include <iterator>

namespace tallowick {
namespace {

// The indexes follow the column order of the query in send_online_agents, so the two must change
// together. A stored profile with an unknown name fails the whole listing.
Peer read_peer(const postgres::Row& row) {
    const std::optional<std::string> profile = row.optional_text(2);
    return {.info = {.name = row.text(0),
                     .model = row.text(1),
                     .profile = profile ? std::optional(unwrap(profile_named(*profile))) : std::nullopt,
                     .slots = static_cast<std::uint16_t>(row.integer(3)),
                     .busy = static_cast<std::uint16_t>(row.integer(4)),
                     .engine = row.text(5),
                     .mock = row.boolean(6),
                     .instance = row.text(7)},
            .owner = row.text(8),
            .device = row.text(9)};
}

} // namespace

postgres::Pending send_online_agents(postgres::Client& db, std::uint16_t room, Profiles profiles) {
    // The profile column is always selected, as null when profiles are not listed, so the
    // positions after it stay the same.
    return db.send(
        "SELECT g.name,g.model,CASE WHEN $2 THEN g.profile END,g.slots,g.busy,g.engine,g.mock,g.instance,g.username,"
        "d.name FROM tw_online g JOIN tw_sessions s ON s.id=g.session_id JOIN tw_devices d ON d.id=s.device_id "
        "WHERE g.room_id=$1 ORDER BY g.name",
        room, profiles == Profiles::listed);
}

Async<std::vector<Peer>> online_agents(postgres::Client& db, std::uint16_t room, Profiles profiles) {
    co_return co_await online_agents(send_online_agents(db, room, profiles));
}

Async<std::vector<Peer>> online_agents(postgres::Pending list) {
    const postgres::Rows rows = co_await list.rows();
    std::vector<Peer> peers;
    std::ranges::transform(rows, std::back_inserter(peers), read_peer);
    co_return peers;
}

Async<> register_agent(postgres::Client& db, std::int64_t sid, std::uint16_t room, const Registration& worker) {
    // A renewal keeps the name that the instance first registered, whatever it sends now, so that must be free too.
    const postgres::Rows namesakes =
        co_await db.query("SELECT id FROM tw_online WHERE room_id=$1 AND instance<>$3 "
                          "AND name IN ($2,(SELECT name FROM tw_agents WHERE instance=$3))",
                          room, worker.name, worker.instance);
    // If an instance registered as "a" and now sends "b", another online instance in the room with
    // either name is a conflict.
    require(namesakes.empty(), codes::conflict);

    // A renewal changes only the load, the profile, the time and the online mark. If the instance
    // belongs to another session or room, the WHERE skips its row, the count is 0 and the check
    // below refuses it.
    const std::uint64_t written = co_await db.execute(
        "INSERT INTO tw_agents(session_id,room_id,instance,name,model,engine,mock,slots,busy,profile) "
        "VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10) "
        "ON CONFLICT(instance) DO UPDATE SET busy=excluded.busy,profile=excluded.profile,last_seen=now(),online=true "
        "WHERE tw_agents.session_id=$1 AND tw_agents.room_id=$2",
        sid, room, worker.instance, worker.name, worker.model, worker.engine, worker.mock, worker.slots, worker.busy,
        worker.profile.transform(profile_name));
    require(written == 1, codes::conflict);
}

Async<> withdraw_agent(postgres::Client& db, std::int64_t sid, std::string_view instance) {
    // The row stays, so the same session can bring the instance back by registering it in the same
    // room. Naming another session's instance changes nothing and is no error.
    co_await db.execute("UPDATE tw_agents SET online=false WHERE session_id=$1 AND instance=$2", sid, instance);
}

} // namespace tallowick
