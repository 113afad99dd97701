#pragma once

#include "room/connection.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tallowick {

/// Joins that room of a static directory, or its first, with the credentials of the environment.
/// With `source`, all traffic to the directory and to the broker leaves from that address.
Async<RoomConnection> enter_room(std::string directory, std::optional<std::uint16_t> room_id,
                                 std::optional<IpAddress> source = std::nullopt);

} // namespace tallowick
