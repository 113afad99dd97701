#pragma once

#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

#include <optional>
#include <string>

namespace tallowick {

struct ConsoleGuardKeys {
    /// Opens every route as `x-console`, and those under /v1/ also as a bearer.
    std::string console_token;
    /// Opens only what the outside participant needs, as `x-bridge`. Nothing without --bridge.
    std::optional<std::string> bridge_secret;
};

/// Answers 401 unless the request carries a key for its path.
std::optional<http::Response> console_guard(const ConsoleGuardKeys& keys, const http::Request& request);

} // namespace tallowick
