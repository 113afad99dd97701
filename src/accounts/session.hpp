#pragma once

#include "platform/http/headers.hpp"
#include "platform/postgres/client.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// The road from a request to what its sender may do. The caller of a query holds the store's lock.
namespace tallowick {

struct ActiveSession {
    std::int64_t sid = 0;
    std::int64_t uid = 0;
    /// The user's role: "root", "admin", "user" or "guest".
    std::string role;
};

/// The SHA-256 digest of the bearer token, which is all that the store knows of it. Fails with "expired".
Result<std::string> bearer_digest(const http::Headers& headers);

/// Fails with "expired" whether the session is unknown, revoked or timed out, or its user is disabled.
Async<ActiveSession> session_by_digest(postgres::Client& db, std::string_view digest);

enum class RoomScope {
    /// Any room that the session can see.
    visible,
    /// Only the room that it has joined.
    joined,
};

/// "owner", "moderator", "user" or "guest". Fails with "denied" alike for a missing room and one out of scope.
Async<std::string> room_privilege(postgres::Client& db, std::int64_t sid, std::int64_t room, RoomScope scope);

} // namespace tallowick
