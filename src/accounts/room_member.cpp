#include "accounts/room_member.hpp"

#include "accounts/error_codes.hpp"

namespace tallowick {

Async<RoomVisitor> room_visitor(postgres::Client& db, std::string_view digest, std::int64_t room) {
    const auto row = co_await db.query_optional(
        "SELECT a.sid,a.uid,a.role,(SELECT privilege FROM tw_access WHERE sid=a.sid AND room_id=$2 AND joined) "
        "FROM tw_active a JOIN tw_sessions s ON s.id=a.sid WHERE s.digest=$1",
        digest, room);
    require(row.has_value(), codes::expired);
    const std::optional<std::string> privilege = row->optional_text(3);
    require(privilege.has_value(), codes::denied);
    co_return RoomVisitor{{.sid = row->integer(0), .uid = row->integer(1), .role = row->text(2)}, *privilege};
}

Async<RoomVisitor> room_member(postgres::Client& db, std::string_view digest, std::int64_t room) {
    RoomVisitor visitor = co_await room_visitor(db, digest, room);
    require(visitor.privilege != "guest", codes::denied);
    co_return visitor;
}

} // namespace tallowick
