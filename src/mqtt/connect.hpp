#pragma once

#include "platform/mqtt/client.hpp"
#include "room/connection.hpp"

#include <string>

namespace tallowick {

/// Whether the room's broker is reached through the hub's room socket rather than over TCP.
bool mqtt_uses_websocket(const RoomConnection& room);

/// A broker runs on the host of its directory.
HostPort room_broker(const RoomConnection& room, std::uint16_t mqtt_port);

/// A fresh connection to the room's broker, once that has granted the subscription to `topic`.
Async<mqtt::Client> mqtt_connect(const RoomConnection& room, std::string topic, Duration limit = 5s);

} // namespace tallowick
