#include "mqtt/room_topic.hpp"

namespace tallowick {

std::string room_prefix(std::uint16_t room_id) {
    return fmt::format("t1/rooms/{}/", room_id);
}

std::string room_topic(const RoomConnection& room, std::string_view kind, std::string_view name) {
    return fmt::format("{}{}/{}", room_prefix(room.room_id), kind, name);
}

} // namespace tallowick
