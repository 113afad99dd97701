/*
 * Resolves a token digest and a room to the session and its privilege with a single statement.
 * Sending and reading are separate: the `Pending` forms do the checking, and the others just send
 * and wait. Members are visitors with one more check.
 */
#include "accounts/room_member.hpp"

#include "accounts/error_codes.hpp"

namespace tallowick {

postgres::Pending send_room_visit(postgres::Client& db, std::string_view digest, std::int64_t room) {
    // The privilege is a subquery, so a live session that has not joined the room still gives a
    // row, with null there. That tells "denied" apart from "expired", which is no row.
    return db.send(
        "SELECT a.sid,a.uid,a.role,(SELECT privilege FROM tw_access WHERE sid=a.sid AND room_id=$2 AND joined) "
        "FROM tw_active a JOIN tw_sessions s ON s.id=a.sid WHERE s.digest=$1",
        digest, room);
}

Async<RoomVisitor> room_visitor(postgres::Client& db, std::string_view digest, std::int64_t room) {
    co_return co_await room_visitor(send_room_visit(db, digest, room));
}

Async<RoomVisitor> room_visitor(postgres::Pending visit) {
    const auto row = co_await visit.optional_row();
    require(row.has_value(), codes::expired);
    const std::optional<std::string> privilege = row->optional_text(3);
    require(privilege.has_value(), codes::denied);
    co_return RoomVisitor{{.sid = row->integer(0), .uid = row->integer(1), .role = row->text(2)}, *privilege};
}

Async<RoomVisitor> room_member(postgres::Client& db, std::string_view digest, std::int64_t room) {
    co_return co_await room_member(send_room_visit(db, digest, room));
}

Async<RoomVisitor> room_member(postgres::Pending visit) {
    RoomVisitor visitor = co_await room_visitor(std::move(visit));
    require(visitor.privilege != "guest", codes::denied);
    co_return visitor;
}

} // namespace tallowick
