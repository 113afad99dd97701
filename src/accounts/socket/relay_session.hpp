#pragma once

#include "accounts/socket/context.hpp"
#include "platform/http/websocket.hpp"

namespace tallowick {

/// Joins the client to the hub's broker until either leaves, a packet is refused, or the session is no longer a member
/// of the room, which is checked every 10 seconds. The client is never told why.
Async<> mqtt_socket_session(http::WebSocket& client, const SocketContext& context);

} // namespace tallowick
