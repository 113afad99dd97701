#pragma once

#include "platform/base/address.hpp"
#include "platform/http/response.hpp"

#include <string_view>

namespace tallowick {

/// The cookie that holds a browser's session token out of the reach of scripts.
class PortalCookie {
public:
    /// A hub on loopback speaks plain HTTP. Any other has TLS, and a cookie that browsers send only over that.
    explicit PortalCookie(const IpAddress& hub) : local_(is_loopback(hub)) {}

    /// The first well-formed token among a request's cookies as a bearer, and no other header. Empty without one.
    http::Headers to_bearer(const http::Headers& request) const;

    void set(http::Response& answer, std::string_view token) const;
    void clear(http::Response& answer) const { set(answer, ""); }

private:
    std::string_view name() const { return local_ ? "tallowick_local" : "__Host-tallowick"; }

    bool local_;
};

http::Headers bearer_headers(std::string_view token);

} // namespace tallowick
