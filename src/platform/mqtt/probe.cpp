/*
 * Sends a CONNECT over a new TCP connection and judges the first whole packet that comes back.
 * Errors and a missed deadline both end up as false.
 */
#include "platform/mqtt/probe.hpp"

#include "platform/crypto/random.hpp"
#include "platform/mqtt/encode.hpp"
#include "platform/mqtt/packet_reader.hpp"
#include "platform/runtime/tcp.hpp"

#include <array>

namespace tallowick::mqtt {
namespace {

// The flags and the return code. As the reader's limit, it refuses a longer packet by its header.
constexpr std::size_t connack_body_size = 2;

Async<bool> exchange_connect(SocketAddress address) {
    TcpStream stream = co_await connect_tcp(address);
    std::string request;
    encode(Connect{.client_id = random_hex128()}, request);
    co_await stream.write(request);

    PacketReader reader(connack_body_size);
    std::array<char, 16> buffer;
    // An answer may arrive in pieces, which the reader joins. A count of 0 ends the loop without
    // an answer.
    while (const std::size_t count = co_await stream.read_some(buffer)) {
        reader.append({buffer.data(), count});
        if (const std::optional<Packet> answer = unwrap(reader.next())) {
            co_return std::holds_alternative<ConnAck>(*answer);
        }
    }
    co_return false;
}

} // namespace

Async<bool> answers_connect(SocketAddress address, Duration limit) {
    co_return (co_await attempt(with_deadline(limit, exchange_connect(address)))).value_or(false);
}

} // namespace tallowick::mqtt
