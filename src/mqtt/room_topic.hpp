#pragma once

#include "room/connection.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace tallowick {

/// What every topic of one room begins with, the last slash included.
std::string room_prefix(std::uint16_t room_id);

/// The kinds are "task" with a worker's instance, "result" with a job's ticket, and "probe" with "join".
std::string room_topic(const RoomConnection& room, std::string_view kind, std::string_view name);

} // namespace tallowick
