#include "mqtt/source_proxy.hpp"

#include "mqtt/connect.hpp"
#include "platform/runtime/task.hpp"

#include <algorithm>
#include <array>

namespace tallowick {
namespace {

constexpr Duration connect_limit = 5s;
constexpr std::size_t buffer_size = 8 * 1024;

Async<> copy_to_end(TcpStream& from, TcpStream& to) {
    std::array<char, buffer_size> buffer;
    while (const std::size_t count = co_await from.read_some(buffer)) {
        co_await to.write({buffer.data(), count});
    }
    to.shutdown_write();
}

Async<> mqtt_proxy_relay(TcpStream client, IpAddress source, SocketAddress broker) {
    TcpStream upstream = co_await with_deadline(connect_limit, connect_tcp(broker, source));
    co_await run_both(copy_to_end(client, upstream), copy_to_end(upstream, client));
}

} // namespace

Async<> mqtt_proxy_listener(TcpListener listener, IpAddress source, SocketAddress broker) {
    for (;;) {
        spawn(mqtt_proxy_relay(co_await listener.accept(), source, broker));
    }
}

Async<SocketAddress> start_source_proxy(const RoomConnection& room, std::uint16_t mqtt_port, IpAddress source) {
    const std::vector<SocketAddress> addresses = co_await resolve(room_broker(room, mqtt_port));
    const auto broker =
        std::ranges::find(addresses, source.is_v6, [](const auto& address) { return address.ip.is_v6; });
    if (broker == addresses.end()) {
        throw Error("No matching address");
    }
    TcpListener listener = unwrap(TcpListener::bind({ipv4_loopback, 0}));
    const SocketAddress address = listener.address();
    spawn(mqtt_proxy_listener(std::move(listener), source, *broker));
    co_return address;
}

} // namespace tallowick
