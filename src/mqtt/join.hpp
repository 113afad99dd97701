#pragma once

#include "records/directory.hpp"
#include "room/connection.hpp"

#include <cstdint>

namespace tallowick {

/// Joins a room of a static directory, and proves that its broker takes a subscription. Gives the joined connection.
Async<RoomConnection> join_room(RoomConnection connection, std::uint16_t room_id, Login login);

} // namespace tallowick
