#pragma once

#include "platform/base/error.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tallowick {

struct IpAddress {
    bool is_v6 = false;
    /// Network order; an IPv4 address fills the first four.
    std::array<std::uint8_t, 16> bytes{};

    bool operator==(const IpAddress&) const = default;
};

inline constexpr IpAddress ipv4_loopback{.bytes = {127, 0, 0, 1}};

struct SocketAddress {
    IpAddress ip = ipv4_loopback;
    std::uint16_t port = 0;
    /// The zone of an IPv6 address; 0 for none.
    std::uint32_t scope = 0;

    bool operator==(const SocketAddress&) const = default;
};

/// Dotted IPv4, or IPv6 without brackets. Host names are refused.
Result<IpAddress> parse_ip_address(std::string_view text);
/// "10.0.0.1:80", "[::1]:80" or "[fe80::1%2]:80".
Result<SocketAddress> parse_socket_address(std::string_view text);

std::string to_string(const IpAddress& ip);
std::string to_string(const SocketAddress& address);

/// 127.0.0.0/8 and ::1. An IPv4-mapped IPv6 address does not count.
bool is_loopback(const IpAddress& ip);

/// A host name or IP address, without brackets, and a port.
struct HostPort {
    std::string host;
    std::uint16_t port = 0;
};

/// Splits "host:port" at its last colon and takes the brackets off an IPv6 host.
Result<HostPort> parse_host_port(std::string_view text);
std::string to_string(const HostPort& address);

} // namespace tallowick
