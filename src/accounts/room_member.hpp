#pragma once

#include "accounts/session.hpp"

namespace tallowick {

/// A session that may work with the agents of the room that it has joined.
struct RoomMember {
    ActiveSession session;
    /// "owner", "moderator" or "user".
    std::string privilege;
};

/// Fails with "expired", or with "denied" when the session has not joined `room` or is a guest there.
/// The caller holds the store's lock.
Async<RoomMember> room_member(postgres::Client& db, std::string_view digest, std::int64_t room);

/// The privilege of the session `sid` under the same rule.
Async<std::string> member_privilege(postgres::Client& db, std::int64_t sid, std::int64_t room);

} // namespace tallowick
