#include "accounts/socket/relay_session.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/socket/packet_gate.hpp"
#include "platform/mqtt/limits.hpp"
#include "platform/mqtt/packet_reader.hpp"
#include "platform/runtime/tcp.hpp"

#include <vector>

namespace tallowick {
namespace {

constexpr Duration recheck_interval = 10s;
constexpr std::size_t broker_read_size = 16'384;
/// A client that takes nothing for this long would otherwise keep its slot after the broker has given up on it.
constexpr Duration stall_limit = 45s;

Async<> relay_to_broker(http::WebSocket& client, TcpStream& broker, const SocketContext& context) {
    PacketGate gate(context);
    // The gate gives every connection an identifier of its own, so the client's may hold anything.
    mqtt::PacketReader inbox(mqtt::packet_limit, mqtt::ClientIds::replaced);
    while (const auto message = co_await client.receive()) {
        require(!message->is_text && inbox.unread() + message->bytes.size() <= mqtt::framed_packet_limit,
                codes::bad_input);
        inbox.append(message->bytes);

        // Nothing of a message reaches the broker unless all of it may.
        std::string outbox;
        while (const auto packet = unwrap(inbox.next())) {
            co_await gate.pass(*packet, outbox);
        }
        co_await broker.write(outbox);
    }
}

/// Reads on only when the client has taken the last read, so a slow client holds up the broker's queue for it, which
/// has a bound, and nothing gathers here.
Async<> relay_to_client(TcpStream& broker, http::WebSocket& client) {
    std::vector<char> buffer(broker_read_size);
    while (const std::size_t size = co_await broker.read_some(buffer)) {
        co_await with_deadline(stall_limit, client.write({buffer.data(), size}));
    }
}

Async<> relay(http::WebSocket& client, const SocketContext& context) {
    TcpStream broker = co_await connect_tcp(context.state.broker_address);
    co_await race(relay_to_broker(client, broker, context), relay_to_client(broker, client));
}

/// The first check comes at once, beside the relay's start; then one each interval.
Async<> keep_authenticating(const SocketContext& context) {
    for (;;) {
        co_await authenticate_socket(context);
        co_await sleep_for(recheck_interval);
    }
}

} // namespace

Async<> mqtt_socket_session(http::WebSocket& client, const SocketContext& context) {
    // The check runs beside the relay, so that a client cannot put it off by refusing to read.
    co_await race(relay(client, context), keep_authenticating(context));
}

} // namespace tallowick
