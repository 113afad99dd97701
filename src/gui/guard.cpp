/*
 * Compares a request's headers with the console's keys, and returns either nothing, which lets it
 * through, or a finished 401.
 */
#include "gui/guard.hpp"

#include "platform/crypto/secret.hpp"

#include <algorithm>
#include <array>

namespace tallowick {
namespace {

bool is_bridge_path(std::string_view path) {
    // Matched whole, not by prefix: "/bridge/invite" is absent, so the bridge secret cannot open
    // it.
    constexpr std::array paths{"/v1/models", "/bridge/ask", "/bridge/inbox", "/bridge/reply"};
    return std::ranges::find(paths, path) != paths.end();
}

} // namespace

std::optional<http::Response> console_guard(const ConsoleGuardKeys& keys, const http::Request& request) {
    const auto carries = [&request](std::string_view header, std::string_view key) {
        const auto value = request.headers.get(header);
        return value && equal_secrets(*value, key);
    };
    const bool admitted =
        carries("x-console", keys.console_token) ||
        (request.path.starts_with("/v1/") && carries("authorization", "Bearer " + keys.console_token)) ||
        (keys.bridge_secret && is_bridge_path(request.path) && carries("x-bridge", *keys.bridge_secret));
    return admitted ? std::nullopt : std::optional(http::empty_response(401));
}

} // namespace tallowick
