#pragma once

#include "records/action.hpp"
#include "room/connection.hpp"

namespace tallowick {

/// The failure for a hub that cannot be reached, or that does not answer as one.
inline constexpr const char* account_offline = "accountOffline";

/// Sends an action to the connection's hub, once, with the session if the connection holds one.
/// Fails with the hub's error code, such as "denied", or with `account_offline`.
Async<json::Value> account_call(const RoomConnection& connection, const Action& action);

} // namespace tallowick
