#include "main/client_road.hpp"

#include "mqtt/join.hpp"
#include "mqtt/source_proxy.hpp"
#include "platform/os/environment.hpp"
#include "room/listing.hpp"

namespace tallowick {

Async<RoomConnection> enter_room(std::string directory, std::optional<std::uint16_t> room_id,
                                 std::optional<IpAddress> source) {
    RoomConnection connection = directory_tls_client(std::move(directory), source);
    const std::vector<Room> rooms = co_await fetch_rooms(connection);
    if (!room_id && rooms.empty()) {
        throw Error("No rooms");
    }
    const std::uint16_t chosen = room_id ? *room_id : rooms.front().id;

    if (source) {
        const Room room = unwrap(find_room(rooms, chosen));
        connection.broker_address = co_await start_source_proxy(connection, room.mqtt_port, *source);
    }
    Login login{env_text("TALLOWICK_USER").value_or(""), env_text("TALLOWICK_PASSWORD").value_or("")};
    co_return co_await join_room(std::move(connection), chosen, std::move(login));
}

} // namespace tallowick
