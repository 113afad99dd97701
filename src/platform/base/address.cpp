#include "platform/base/address.hpp"

#include "platform/base/number.hpp"
#include "platform/base/text.hpp"

#include <arpa/inet.h>

namespace tallowick {
namespace {

template <class T>
std::optional<T> parse_digits(std::string_view text) {
    const auto number = parse_unsigned<T>(text);
    return number && !text.starts_with('+') ? std::optional(*number) : std::nullopt;
}

bool is_bracketed(std::string_view host) {
    return host.starts_with('[') && host.ends_with(']');
}

std::string_view without_brackets(std::string_view host) {
    return is_bracketed(host) ? host.substr(1, host.size() - 2) : host;
}

} // namespace

Result<IpAddress> parse_ip_address(std::string_view text) {
    IpAddress ip{.is_v6 = text.contains(':')};
    if (text.contains('\0') ||
        inet_pton(ip.is_v6 ? AF_INET6 : AF_INET, std::string(text).c_str(), ip.bytes.data()) != 1) {
        return fail("invalid IP address syntax");
    }
    return ip;
}

Result<SocketAddress> parse_socket_address(std::string_view text) {
    const auto [host, port_text] = split_last(text, ':').value_or(TextPair{});
    const auto [ip_text, scope_text] =
        split_first(without_brackets(host), '%').value_or(TextPair{without_brackets(host), "0"});
    const auto ip = parse_ip_address(ip_text);
    const auto port = parse_digits<std::uint16_t>(port_text);
    const auto scope = parse_digits<std::uint32_t>(scope_text);
    if (!ip || !port || !scope || ip->is_v6 != is_bracketed(host) || (!ip->is_v6 && host.contains('%'))) {
        return fail("invalid socket address syntax");
    }
    return SocketAddress{*ip, *port, *scope};
}

std::string to_string(const IpAddress& ip) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    inet_ntop(ip.is_v6 ? AF_INET6 : AF_INET, ip.bytes.data(), text.data(), text.size());
    return text.data();
}

std::string to_string(const SocketAddress& address) {
    const std::string zone = address.scope == 0 ? "" : fmt::format("%{}", address.scope);
    return to_string(HostPort{to_string(address.ip) + zone, address.port});
}

bool is_loopback(const IpAddress& ip) {
    constexpr IpAddress ipv6_loopback{true, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
    return ip.is_v6 ? ip == ipv6_loopback : ip.bytes[0] == 127;
}

Result<HostPort> parse_host_port(std::string_view text) {
    const auto [host, port_text] = split_last(text, ':').value_or(TextPair{});
    const auto port = parse_digits<std::uint16_t>(port_text);
    if (host.empty() || !port) {
        return fail("invalid host and port");
    }
    return HostPort{std::string(without_brackets(host)), *port};
}

std::string to_string(const HostPort& address) {
    return address.host.contains(':') ? fmt::format("[{}]:{}", address.host, address.port)
                                      : fmt::format("{}:{}", address.host, address.port);
}

} // namespace tallowick
