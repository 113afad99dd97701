#include "mqtt/connect.hpp"

#include "platform/http/websocket.hpp"
#include "platform/mqtt/limits.hpp"
#include "platform/runtime/tcp.hpp"

namespace tallowick {
namespace {

bool is_secure(const RoomConnection& room) {
    return directory_base_url(room).starts_with("https://");
}

http::ClientRequest ws_upgrade_headers(http::ClientRequest request, const RoomConnection& room) {
    return std::move(request).bearer(room.token).header("x-tallowick-room", std::to_string(room.room_id));
}

Async<std::unique_ptr<Stream>> open_room_socket(const RoomConnection& room) {
    const std::string url = fmt::format("{}://{}/mqtt", is_secure(room) ? "wss" : "ws", room.directory);
    co_return co_await http::connect_websocket(ws_upgrade_headers(room.client.get(url), room),
                                               {.subprotocol = "mqtt", .max_message_size = mqtt::framed_packet_limit});
}

template <class Address>
Async<std::unique_ptr<Stream>> open_tcp(Address broker) {
    Result<TcpStream> stream = co_await attempt(connect_tcp(broker));
    if (!stream) {
        throw Error(fmt::format("cannot reach the MQTT broker at {}: {}", to_string(broker), stream.error().message()));
    }
    co_return std::make_unique<TcpStream>(*std::move(stream));
}

Async<std::unique_ptr<Stream>> open_stream(const RoomConnection& room) {
    if (mqtt_uses_websocket(room)) {
        return open_room_socket(room);
    }
    return room.broker_address ? open_tcp(*room.broker_address) : open_tcp(room_broker(room, room.mqtt_port));
}

Async<mqtt::Client> connect_and_subscribe(const RoomConnection& room, std::string topic) {
    co_return co_await mqtt::Client::connect(co_await open_stream(room), std::move(topic));
}

} // namespace

bool mqtt_uses_websocket(const RoomConnection& room) {
    return room.accounts && !room.broker_address && (room.directory.ends_with(":443") || !is_secure(room));
}

HostPort room_broker(const RoomConnection& room, std::uint16_t mqtt_port) {
    return {parse_host_port(room.directory).value_or(HostPort{}).host, mqtt_port};
}

Async<mqtt::Client> mqtt_connect(const RoomConnection& room, std::string topic, Duration limit) {
    return with_deadline(limit, connect_and_subscribe(room, std::move(topic)));
}

} // namespace tallowick
