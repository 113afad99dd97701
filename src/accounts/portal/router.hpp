#pragma once

#include "accounts/state.hpp"
#include "platform/http/router.hpp"

namespace tallowick {

/// The three routes under /v1/portal, for the hub's own page alone. A failure is thrown, for `error_status`.
http::Router portal_router(const AccountsState& state);

} // namespace tallowick
