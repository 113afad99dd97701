#pragma once

#include "accounts/portal/cookie.hpp"
#include "accounts/state.hpp"
#include "platform/http/request.hpp"

namespace tallowick {

/// Carries out an account action for a browser. The token of a sign-in goes into the cookie and never into a body.
/// An action that may change the account is answered with a fresh "info".
Async<http::Response> portal_route(const AccountsState& state, PortalCookie cookie, const http::Request& request);

} // namespace tallowick
