#pragma once

#include "accounts/session.hpp"

// Who a token stands for in the room that its session has joined. The caller holds the store's lock.
namespace tallowick {

struct RoomVisitor {
    ActiveSession session;
    std::string privilege;
};

/// `session_by_digest` and `room_privilege` in one trip to the store, because every job asks this six times.
/// Fails with "expired", or with "denied" when the session has not joined `room`.
Async<RoomVisitor> room_visitor(postgres::Client& db, std::string_view digest, std::int64_t room);

/// Sends the statement of `room_visitor` without waiting, so that the caller's next statement travels with it.
postgres::Pending send_room_visit(postgres::Client& db, std::string_view digest, std::int64_t room);
/// Reads the answer to `send_room_visit`, and fails as `room_visitor` does.
Async<RoomVisitor> room_visitor(postgres::Pending visit);

/// The same, with a guest "denied" too: only members work with a room's agents.
Async<RoomVisitor> room_member(postgres::Client& db, std::string_view digest, std::int64_t room);
Async<RoomVisitor> room_member(postgres::Pending visit);

} // namespace tallowick
