/*
 * Turns a request's bearer token into a digest, a digest into a session, and a session with a room
 * into a privilege. The functions are meant to be chained in that order, and a query that finds no
 * row fails instead of giving an empty result.
 */
#include "accounts/session.hpp"

#include "accounts/error_codes.hpp"
#include "platform/crypto/secret.hpp"

namespace tallowick {
namespace {

constexpr std::string_view bearer_prefix = "Bearer ";
constexpr std::size_t token_size = 64;

} // namespace

Result<std::string> bearer_digest(const http::Headers& headers) {
    const std::string_view value = headers.get("authorization").value_or("");
    // The size must match exactly: 7 characters of prefix and 64 of token make 71. A missing
    // header reads as empty text and fails like a malformed one.
    if (!value.starts_with(bearer_prefix) || value.size() != bearer_prefix.size() + token_size) {
        return fail(refusal(codes::expired));
    }
    return sha256(value.substr(bearer_prefix.size()));
}

Async<ActiveSession> session_by_digest(postgres::Client& db, std::string_view digest) {
    const auto row = co_await db.query_optional(
        "SELECT a.sid,a.uid,a.role FROM tw_active a JOIN tw_sessions s ON s.id=a.sid WHERE s.digest=$1", digest);
    require(row.has_value(), codes::expired);
    co_return ActiveSession{.sid = row->integer(0), .uid = row->integer(1), .role = row->text(2)};
}

Async<std::string> room_privilege(postgres::Client& db, std::int64_t sid, std::int64_t room, RoomScope scope) {
    // For RoomScope::visible $3 is false, so NOT $3 holds and the joined column plays no part.
    const auto row =
        co_await db.query_optional("SELECT privilege FROM tw_access WHERE sid=$1 AND room_id=$2 AND (NOT $3 OR joined)",
                                   sid, room, scope == RoomScope::joined);
    require(row.has_value(), codes::denied);
    co_return row->text(0);
}

} // namespace tallowick
