#include "room/connection.hpp"

#include "build_settings.hpp"
#include "platform/base/text.hpp"
#include "room/directory_address.hpp"

namespace tallowick {

RoomConnection directory_tls_client(std::string directory, std::optional<IpAddress> source) {
    return {
        .directory = std::move(directory),
        .client = http::Client({
            .connect_limit = 3s,
            .request_limit = 190s,
            .source = source,
            .also_trusted = std::string(build_settings::carried_certificate),
        }),
    };
}

Result<RoomConnection> directory_client_for(std::string_view host, std::uint16_t port) {
    auto directory = parse_directory_addr(fmt::format("{}:{}", trim(host), port));
    if (!directory) {
        return fail(directory.error());
    }
    return directory_tls_client(*std::move(directory));
}

std::string directory_base_url(const RoomConnection& connection) {
    const auto address = parse_socket_address(connection.directory);
    const bool local = address ? is_loopback(address->ip) : connection.directory.starts_with("localhost:");
    return fmt::format("{}://{}/v1", local ? "http" : "https", connection.directory);
}

http::ClientRequest room_op_request(const RoomConnection& connection, std::string_view operation) {
    return connection.client
        .post(fmt::format("{}/{}/{}", directory_base_url(connection), connection.room_id, operation))
        .bearer(connection.token);
}

} // namespace tallowick
