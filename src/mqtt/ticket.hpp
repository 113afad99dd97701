#pragma once

#include "records/directory.hpp"
#include "room/connection.hpp"

#include <string>
#include <string_view>

namespace tallowick {

/// Asks a hub in accounts mode for the key of one job: the requester with "issue", then the worker, once, with "claim".
/// A malformed ticket fails with "Invalid ticket" before anything is sent.
Async<std::string> ticket_request(const RoomConnection& room, std::string_view operation, Grant grant);

} // namespace tallowick
