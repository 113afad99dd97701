#pragma once

#include "platform/runtime/tcp.hpp"
#include "room/connection.hpp"

namespace tallowick {

/// Relays each connection on `listener` to `broker`, from the address `source`. A relay that fails ends in silence.
Async<> mqtt_proxy_listener(TcpListener listener, IpAddress source, SocketAddress broker);

/// Starts a proxy to the broker on the directory's host and `mqtt_port`, which runs for as long as the runtime does.
/// Gives its loopback address, to become the room's `broker_address`.
Async<SocketAddress> start_source_proxy(const RoomConnection& room, std::uint16_t mqtt_port, IpAddress source);

} // namespace tallowick
