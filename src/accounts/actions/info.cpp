/*
 * Builds one JSON object that describes the caller and lists what it may see. The digest is first
 * resolved to a session, whose uid, sid and role then decide in the SQL of each list query which
 * rows come back, so nothing is filtered afterwards in C++. Each list query is paired with a row
 * function that reads the columns by position, so the two must change together. All queries run on
 * one client, locked once for the whole answer.
 */
#include "accounts/actions/info.hpp"

#include "accounts/roles.hpp"

namespace tallowick::actions {
namespace {

using postgres::Row;

// Applied after the newest-first ordering: of 70 visible records, the newest 50 are sent and the
// oldest 20 left out.
constexpr int max_audit_rows = 50;

template <class T>
json::Value or_null(const std::optional<T>& value) {
    // Tests whether there is a value, not what it is, so 0 and empty text are kept. An empty
    // optional still gives a value, which keeps the key in the answer.
    return value ? json::Value(*value) : json::Value();
}

json::Value info_room_row(const Row& row) {
    return {{"id", row.integer(0)}, {"name", row.text(1)}, {"kind", row.text(2)}, {"role", row.text(3)}};
}

Async<json::Value> visible_rooms(postgres::Client& db, const ActiveSession& caller) {
    // Selects by session, not by user. The role that is sent is the privilege in `tw_access`, the
    // same one that `managed_room` tests.
    const postgres::Rows rows = co_await db.query(
        "SELECT room_id,name,kind,privilege FROM tw_access WHERE sid=$1 ORDER BY room_id", caller.sid);
    co_return json::array_of(rows, info_room_row);
}

json::Value info_user_row(const Row& row) {
    return {{"id", row.integer(0)}, {"username", row.text(1)}, {"role", row.text(2)}, {"enabled", row.boolean(3)}};
}

Async<json::Value> visible_users(postgres::Client& db, const ActiveSession& caller) {
    // $1 is the same for all rows: true lets every user through, disabled ones included, and false
    // leaves only the caller's own row.
    const postgres::Rows rows =
        co_await db.query("SELECT id,username,role,enabled FROM tw_users WHERE $1 OR id=$2 ORDER BY username",
                          is_admin(caller), caller.uid);
    co_return json::array_of(rows, info_user_row);
}

json::Value info_session_row(const Row& row) {
    return {{"id", row.integer(0)},
            {"device", row.text(1)},
            {"user", row.text(2)},
            {"expires", row.text(3)},
            {"jobs", row.integer(4)}};
}

/// Those that the caller could revoke.
Async<json::Value> visible_sessions(postgres::Client& db, const ActiveSession& caller) {
    // The caller's own sessions pass by uid. $2 opens all others to root, while $3 adds for an
    // admin only those of users below admin, so one admin does not see another's sessions. The
    // count is a subquery, so a session without jobs is still listed, with 0.
    const postgres::Rows rows =
        co_await db.query("SELECT sid,device,username,to_char(expires_at AT TIME ZONE 'UTC','YYYY-MM-DD HH24:MI'),"
                          "(SELECT count(*) FROM tw_jobs WHERE requester_id=sid) FROM tw_active "
                          "WHERE uid=$1 OR $2 OR ($3 AND role NOT IN ('admin','root')) ORDER BY sid DESC",
                          caller.uid, caller.role == "root", is_admin(caller));
    co_return json::array_of(rows, info_session_row);
}

json::Value info_audit_row(const Row& row) {
    return {
        {"actor", row.text(0)}, {"event", row.text(1)}, {"at", row.text(2)}, {"target", or_null(row.optional_text(3))}};
}

Async<json::Value> visible_audit(postgres::Client& db, const ActiveSession& caller) {
    // The subject needs a left join: a record without one, such as a redeemed invitation, would
    // otherwise vanish, and now has a null target. A caller who is not an admin gets what it did
    // itself, not what others did to it.
    const postgres::Rows rows = co_await db.query(
        "SELECT u.username,e.event,to_char(e.occurred_at AT TIME ZONE 'UTC','MM-DD HH24:MI'),t.username "
        "FROM tw_audit e JOIN tw_users u ON u.id=e.actor_id LEFT JOIN tw_users t ON t.id=e.subject_id "
        "WHERE $1 OR actor_id=$2 ORDER BY e.id DESC LIMIT $3",
        is_admin(caller), caller.uid, max_audit_rows);
    co_return json::array_of(rows, info_audit_row);
}

json::Value info_member_row(const Row& row) {
    return {{"room", row.integer(0)}, {"username", row.text(1)}, {"role", row.text(2)}};
}

Async<json::Value> visible_members(postgres::Client& db, const ActiveSession& caller) {
    // `tw_access` only filters here, by the caller's session and its privilege in the room. The
    // role that is sent is the listed member's own, from `tw_members`.
    const postgres::Rows rows =
        co_await db.query("SELECT m.room_id,u.username,m.role FROM tw_members m JOIN tw_users u ON u.id=m.user_id "
                          "JOIN tw_access a ON a.room_id=m.room_id "
                          "WHERE a.sid=$1 AND a.privilege IN ('owner','moderator') ORDER BY m.room_id,u.username",
                          caller.sid);
    co_return json::array_of(rows, info_member_row);
}

} // namespace

Async<json::Value> info(const AccountsState& state, std::string_view digest) {
    // Held until the answer is complete. The helpers borrow this locked client and take no lock
    // themselves.
    const auto db = co_await state.store->lock();
    const ActiveSession caller = co_await session_by_digest(*db, digest);
    // The join condition names only the session and the WHERE only the user, which pairs one row
    // of each. The room is the session's current one, and may be null.
    const Row own = co_await db->query_one("SELECT username,display_name,email,avatar,room_id "
                                           "FROM tw_users JOIN tw_sessions ON tw_sessions.id=$2 WHERE tw_users.id=$1",
                                           caller.uid, caller.sid);
    json::Value answer{
        {"uid", caller.uid},
        {"sid", caller.sid},
        {"role", caller.role},
        {"username", own.text(0)},
        {"name", own.text(1)},
        {"email", or_null(own.optional_text(2))},
        {"avatar", or_null(own.optional_text(3))},
        {"room", or_null(own.optional_integer(4))},
        {"mqtt", state.broker_address.port},
    };
    answer["rooms"] = co_await visible_rooms(*db, caller);
    answer["users"] = co_await visible_users(*db, caller);
    answer["sessions"] = co_await visible_sessions(*db, caller);
    answer["audit"] = co_await visible_audit(*db, caller);
    answer["members"] = co_await visible_members(*db, caller);
    co_return answer;
}

} // namespace tallowick::actions
