/*
 * Turns what a user types as a directory into a "host:port" text, or says why it cannot. An IP
 * address with a port is taken first, and anything else has to pass as a DNS name with an optional
 * port.
 */
#include "room/directory_address.hpp"

#include "build_settings.hpp"
#include "platform/base/address.hpp"
#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "records/characters.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_name_size = 253;
constexpr std::size_t max_label_size = 63;

bool is_dns_label(std::string_view label) {
    return !label.empty() && label.size() <= max_label_size && !label.starts_with('-') && !label.ends_with('-') &&
           std::ranges::all_of(label, is_name_char) && !label.contains('_');
}

bool is_dns_name(std::string_view host) {
    return host.size() <= max_name_size && std::ranges::all_of(split(host, '.'), is_dns_label);
}

} // namespace

Result<std::string> parse_directory_addr(std::string_view text) {
    if (const auto address = parse_socket_address(text)) {
        if (address->port == 0) {
            return fail("Invalid port");
        }
        return to_string(*address);
    }
    // The whole text is compared, so the built-in host gets 443 only when it is typed without a
    // port. Another bare name such as "Hub.example" becomes "hub.example:7400".
    const std::string_view default_port =
        equal_ignoring_ascii_case(text, build_settings::directory_host) ? "443" : "7400";
    const auto [host, port_text] = split_first(text, ':').value_or(TextPair{text, default_port});
    if (!is_dns_name(host)) {
        return fail("Enter a DNS name or IP and optional port");
    }
    // Port text that does not parse falls back to 0, so it is refused together with a typed 0.
    const std::uint16_t port = parse_unsigned<std::uint16_t>(port_text).value_or(0);
    if (port == 0) {
        return fail("Invalid port");
    }
    return fmt::format("{}:{}", to_ascii_lower(host), port);
}

} // namespace tallowick
