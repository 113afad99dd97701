#pragma once

#include "platform/http/router.hpp"
#include "platform/runtime/tcp.hpp"

#include <cstdint>

namespace tallowick {

/// Starts the broker on the listener's IP address, announces the directory and serves `router` for good: in the clear
/// on loopback, and elsewhere over TLS with "server.crt" and "server.key" from the working folder.
Async<> serve_directory(TcpListener listener, http::Router router, std::uint16_t mqtt_port);

} // namespace tallowick
