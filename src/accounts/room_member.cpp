#include "accounts/room_member.hpp"

#include "accounts/error_codes.hpp"

namespace tallowick {

Async<RoomMember> room_member(postgres::Client& db, std::string_view digest, std::int64_t room) {
    RoomMember member{.session = co_await session_by_digest(db, digest)};
    member.privilege = co_await member_privilege(db, member.session.sid, room);
    co_return member;
}

Async<std::string> member_privilege(postgres::Client& db, std::int64_t sid, std::int64_t room) {
    std::string privilege = co_await room_privilege(db, sid, room, RoomScope::joined);
    require(privilege != "guest", codes::denied);
    co_return privilege;
}

} // namespace tallowick
