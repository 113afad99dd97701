#pragma once

#include "platform/base/address.hpp"
#include "platform/http/client.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

/// What a client keeps about its directory and the room that it has joined. Copies share the HTTP client.
struct RoomConnection {
    /// "host:port", as `parse_directory_addr` gives it.
    std::string directory;
    /// The room's name.
    std::string room;
    /// The bearer of every room operation: a static room's token, which also seals its jobs, or a session token.
    std::string token;
    /// When set, MQTT goes over TCP to exactly this address.
    std::optional<SocketAddress> broker_address;
    http::Client client;
    /// 0 while no room is chosen.
    std::uint16_t room_id = 0;
    std::uint16_t mqtt_port = 0;
    /// The directory is a hub in accounts mode, where each job has a key of its own.
    bool accounts = false;
    bool is_protected = false;
};

/// A connection that has not joined a room yet. With `source`, every directory request leaves from that address.
RoomConnection directory_tls_client(std::string directory, std::optional<IpAddress> source = std::nullopt);

/// The same for a host and a port as a user typed them.
Result<RoomConnection> directory_client_for(std::string_view host, std::uint16_t port);

/// "http://host:port/v1" for a directory on loopback, and "https://" for any other.
std::string directory_base_url(const RoomConnection& connection);

/// The POST for one operation of the connection's room, with its bearer. The caller adds body and time limit.
http::ClientRequest room_op_request(const RoomConnection& connection, std::string_view operation);

} // namespace tallowick
