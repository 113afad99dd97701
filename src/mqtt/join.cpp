#include "mqtt/join.hpp"

#include "mqtt/connect.hpp"
#include "mqtt/room_topic.hpp"
#include "room/listing.hpp"

namespace tallowick {

Async<RoomConnection> join_room(RoomConnection connection, std::uint16_t room_id, Login login) {
    Room room = unwrap(find_room(co_await fetch_rooms(connection), room_id));
    connection.room_id = room.id;
    connection.room = std::move(room.name);
    connection.mqtt_port = room.mqtt_port;
    connection.is_protected = room.is_protected;
    connection.token =
        co_await http::fetch_json<std::string>(room_op_request(connection, "join").json_body(login).within(5s));

    co_await mqtt_connect(connection, room_topic(connection, "probe", "join"));
    co_return connection;
}

} // namespace tallowick
