/*
 * Grants and removes room memberships once the caller's right to do so is established. Both
 * actions go through `managed_member`, which asks `managed_room` for the caller's standing in the
 * room before it looks up the other user. Writes come after all checks.
 */
#include "accounts/actions/members.hpp"

#include "accounts/error_codes.hpp"

namespace tallowick::actions {
namespace {

/// The id of the user `username`, if the caller may change that user's membership of `room`.
Async<std::int64_t> managed_member(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    const ManagedRoom room = co_await managed_room(change);
    require(room.kind == "private" || room.kind == "invite", codes::denied);

    // Leaves out the room's owner, so nobody can change that membership, not even the owner. An
    // unknown name, a disabled user and the owner all give no row, and so the same error.
    const auto user = co_await db.query_optional(
        "SELECT u.id FROM tw_users u JOIN tw_rooms r ON r.id=$2 WHERE username=$1 AND u.id<>r.owner_id AND enabled",
        action.username, action.room);
    require(user.has_value(), codes::bad_input);
    const std::int64_t uid = user->integer(0);

    // A moderator may turn a user into a guest, but may neither hand out the moderator role nor
    // change or remove another moderator.
    if (!room.owned) {
        require(action.role != "moderator", codes::denied);
        const auto moderator = co_await db.query_optional(
            "SELECT 1 FROM tw_members WHERE room_id=$1 AND user_id=$2 AND role='moderator'", action.room, uid);
        require(!moderator, codes::denied);
    }
    co_return uid;
}

} // namespace

Async<ManagedRoom> managed_room(const Change& change) {
    const auto access = co_await change.db.query_optional(
        "SELECT privilege,kind FROM tw_access WHERE room_id=$1 AND sid=$2", change.action.room, change.caller.sid);
    require(access.has_value(), codes::denied);
    // A guest user's privilege is "guest" even in a room that it owns.
    const std::string privilege = access->text(0);
    require(privilege == "owner" || privilege == "moderator", codes::denied);
    co_return ManagedRoom{.kind = access->text(1), .owned = privilege == "owner"};
}

Async<Changed> grant_membership(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    const std::int64_t uid = co_await managed_member(change);
    require(action.role == "user" || action.role == "guest" || action.role == "moderator", codes::bad_input);
    // One statement serves both cases: when a guest is granted "user", the existing row's role is
    // overwritten and no second row is added.
    co_await db.execute("INSERT INTO tw_members(room_id,user_id,role) VALUES($1,$2,$3) "
                        "ON CONFLICT(room_id,user_id) DO UPDATE SET role=excluded.role",
                        action.room, uid, action.role);
    co_return Changed{.subject = uid, .room = action.room};
}

Async<Changed> remove_member(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    const std::int64_t uid = co_await managed_member(change);
    co_await db.execute("DELETE FROM tw_members WHERE room_id=$1 AND user_id=$2", action.room, uid);
    // A session belongs to a user through its device. Only sessions that are in this room now are
    // cleared; the user's sessions in other rooms stay there.
    co_await db.execute("UPDATE tw_sessions SET room_id=NULL "
                        "WHERE room_id=$1 AND device_id IN (SELECT id FROM tw_devices WHERE user_id=$2)",
                        action.room, uid);
    co_return Changed{.subject = uid, .room = action.room};
}

} // namespace tallowick::actions
