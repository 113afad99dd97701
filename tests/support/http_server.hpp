#pragma once

#include "platform/http/server.hpp"

#include <string>

namespace tallowick {

/// A self-signed certificate and its key, as PEM text.
struct Identity {
    std::string certificate;
    std::string key;
};

/// `subject` is an alternative name such as "DNS:localhost" or "IP:127.0.0.1". Negative `days` lie in the past.
Identity make_identity(const std::string& subject, int days = 1);

/// Serves on a free port of 127.0.0.1 for as long as the calling task's runtime lives, and gives "127.0.0.1:port".
std::string start_server(http::Router router, http::ServerSettings settings = {});
std::string start_server(http::Router router, const Identity& identity);

} // namespace tallowick
