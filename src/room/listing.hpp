#pragma once

#include "records/directory.hpp"
#include "records/registration.hpp"
#include "room/connection.hpp"

#include <vector>

namespace tallowick {

/// The rooms of a static directory, in its order.
Async<std::vector<Room>> fetch_rooms(const RoomConnection& connection);

/// The first room with that id. Fails with "Unknown room".
Result<Room> find_room(const std::vector<Room>& rooms, std::uint16_t id);

/// The workers that are online in the joined room. Without a room, fails with "Choose a room".
Async<std::vector<Peer>> fetch_room_nodes(const RoomConnection& connection);

} // namespace tallowick
