#pragma once

#include <cstddef>

namespace tallowick::mqtt {

/// The largest packet that broker, clients and relays take.
inline constexpr std::size_t packet_limit = 2 * 1024 * 1024;
/// A body of that size with the longest fixed header: the bound on a WebSocket message that carries MQTT.
inline constexpr std::size_t framed_packet_limit = packet_limit + 5;

/// How much is read from a connection, or gathered for one write to it, at a time.
inline constexpr std::size_t batch_size = 32 * 1024;

} // namespace tallowick::mqtt
