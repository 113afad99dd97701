#pragma once

#include "platform/base/address.hpp"

#include <string>
#include <string_view>

namespace tallowick::http {

struct Url {
    bool secure = false;
    HostPort server;
    /// The value of the header `host`.
    std::string authority;
    /// The path and the query.
    std::string target;
};

/// Takes the schemes http, https, ws and wss, and nothing but printable ASCII without spaces.
Result<Url> parse_url(std::string_view text);

} // namespace tallowick::http
