/*
 * Asks a directory over HTTP for its rooms and for the peers in the joined room, and looks up a
 * room by id in a list already fetched.
 */
#include "room/listing.hpp"

#include <algorithm>

namespace tallowick {

Async<std::vector<Room>> fetch_rooms(const RoomConnection& connection) {
    return http::fetch_json<std::vector<Room>>(
        connection.client.get(directory_base_url(connection) + "/rooms").within(5s));
}

Result<Room> find_room(const std::vector<Room>& rooms, std::uint16_t id) {
    const auto room = std::ranges::find(rooms, id, &Room::id);
    if (room == rooms.end()) {
        return fail("Unknown room");
    }
    return *room;
}

Async<std::vector<Peer>> fetch_room_nodes(const RoomConnection& connection) {
    // Id 0 stands for no room. Without this check the request would go to the path "/0/nodes".
    if (connection.room_id == 0) {
        throw Error("Choose a room");
    }
    co_return co_await http::fetch_json<std::vector<Peer>>(
        connection.client.get(fmt::format("{}/{}/nodes", directory_base_url(connection), connection.room_id))
            .header("x-tallowick-profile", "1")
            .bearer(connection.token)
            .within(4s));
}

} // namespace tallowick
