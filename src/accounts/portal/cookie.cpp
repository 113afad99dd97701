/*
 * Reads the session token out of a request's cookies and writes it into an answer. Only a token of
 * the right form becomes a bearer, and clearing is the same write with an empty token.
 */
#include "accounts/portal/cookie.hpp"

#include "platform/base/text.hpp"
#include "records/characters.hpp"

#include <algorithm>

namespace tallowick {
namespace {

/// As long as the session that it carries.
constexpr std::chrono::seconds cookie_lifetime = 12h;

// One other character makes the whole header unreadable, with every cookie in it.
bool is_readable_cookie(const http::Header& header) {
    return equal_ignoring_ascii_case(header.name, "cookie") &&
           std::ranges::all_of(header.value, [](char c) { return is_key_char(c) || c == ' ' || c == '\t'; });
}

} // namespace

http::Headers PortalCookie::to_bearer(const http::Headers& request) const {
    for (const http::Header& header : request) {
        if (!is_readable_cookie(header)) {
            continue;
        }
        for (const std::string_view piece : split(header.value, ';')) {
            const auto [key, token] = split_first(trim(piece), '=').value_or(TextPair());
            if (key == name() && is_hex256(token)) {
                return bearer_headers(token);
            }
        }
    }
    return {};
}

void PortalCookie::set(http::Response& answer, std::string_view token) const {
    // An empty token gives Max-Age=0, which makes the browser drop the cookie; a real one gives
    // 43200. Browsers accept a `__Host-` name only with Secure and Path=/ and without a Domain.
    answer.headers.set("set-cookie",
                       fmt::format("{}={}; Path=/; HttpOnly; SameSite=Strict; Max-Age={}{}", name(), token,
                                   token.empty() ? 0 : cookie_lifetime.count(), local_ ? "" : "; Secure"));
}

http::Headers bearer_headers(std::string_view token) {
    return {{"authorization", fmt::format("Bearer {}", token)}};
}

} // namespace tallowick
