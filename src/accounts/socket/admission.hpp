#pragma once

#include "accounts/state.hpp"
#include "platform/http/router.hpp"

namespace tallowick {

/// GET /mqtt: the room socket, which carries MQTT over a WebSocket for a member of the room in `x-tallowick-room`.
/// At most 256 are open at a time. A refusal is thrown, for `error_status`.
http::Router room_socket_router(const AccountsState& state);

} // namespace tallowick
