#pragma once

#include "accounts/state.hpp"
#include "platform/http/headers.hpp"
#include "platform/json/value.hpp"
#include "records/registration.hpp"

#include <cstdint>
#include <string_view>
#include <vector>

// What the bearer in `headers` may ask of the room that it has joined. Each takes the store's lock for its whole run.
namespace tallowick {

/// The room's online workers, for guests too. They carry their profiles only for a client that says it reads them.
Async<std::vector<Peer>> room_nodes(const AccountsState& state, const http::Headers& headers, std::uint16_t room);

/// "register" and "leave" take a `Registration` and give null; "issue" and "claim" take a `Grant` and give the job's
/// key. A guest is "denied" them all.
Async<json::Value> room_op_handler(const AccountsState& state, const http::Headers& headers, std::uint16_t room,
                                   std::string_view operation, const json::Value& body);

} // namespace tallowick
