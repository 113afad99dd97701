#pragma once

#include "accounts/portal/cookie.hpp"
#include "accounts/state.hpp"
#include "platform/http/request.hpp"

// A browser's use of the agents in the room that its session has joined. Neither route changes the cookie.
namespace tallowick {

Async<http::Response> portal_nodes_route(const AccountsState& state, PortalCookie cookie, const http::Request& request);

/// Puts a `Question` to the least loaded worker of its model, or to the instance that it names.
/// Nobody waits for a free slot: a worker without one gives "agentBusy".
Async<http::Response> portal_ask_route(const AccountsState& state, PortalCookie cookie, const http::Request& request);

} // namespace tallowick
