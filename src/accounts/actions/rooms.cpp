/*
 * Creates shared rooms and moves sessions between rooms. Both actions report the room in their
 * Changed, for the audit record, and leave committing to the dispatcher.
 */
#include "accounts/actions/rooms.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/text_checks.hpp"

namespace tallowick::actions {
namespace {

/// The at sign marks the personal rooms, so no other room can pass for one.
bool valid_room_name(std::string_view name) {
    return valid_text(name, max_name_characters) && !name.contains('@');
}

bool is_shared_kind(std::string_view kind) {
    // Leaves out "personal": open_session picks a user's first room by owner and that kind, so a
    // second such room would make it insert two sessions.
    return kind == "public" || kind == "private" || kind == "protected" || kind == "invite";
}

} // namespace

Async<Changed> create_room(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    require(caller.role != "guest" && valid_room_name(action.name) && is_shared_kind(action.kind), codes::bad_input);
    const postgres::Row room =
        co_await db.query_one("INSERT INTO tw_rooms(name,owner_id,kind,password_hash) VALUES($1,$2,$3,$4) RETURNING id",
                              action.name, caller.uid, action.kind, new_hash);
    co_return Changed{.room = room.integer(0)};
}

Async<Changed> join_room(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    // Called for its failure alone: the privilege that it gives is not used.
    co_await room_privilege(db, caller.sid, action.room, RoomScope::visible);
    co_await db.execute("UPDATE tw_sessions SET room_id=$1 WHERE id=$2", action.room, caller.sid);
    // A worker's row keeps the room it registered in, so it must not stay online there once its
    // session has moved.
    co_await db.execute("UPDATE tw_agents SET online=false WHERE session_id=$1", caller.sid);
    co_return Changed{.room = action.room};
}

} // namespace tallowick::actions
