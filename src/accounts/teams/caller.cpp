/*
 * Requires membership of the room first, and then derives set_admin from either the session's role
 * or the privilege in the room.
 */
#include "accounts/teams/caller.hpp"

#include "accounts/roles.hpp"
#include "accounts/room_member.hpp"

namespace tallowick {

Async<TeamCaller> team_caller(postgres::Client& db, std::string_view digest, std::int64_t room) {
    const auto [session, privilege] = co_await room_member(db, digest, room);
    co_return TeamCaller{.uid = session.uid, .set_admin = is_admin(session) || privilege == "owner"};
}

} // namespace tallowick
