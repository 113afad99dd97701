#include "mqtt/source_proxy.hpp"
#include "support/async_test.hpp"

#include <arpa/inet.h>

namespace tallowick {
namespace {

const RoomConnection room{.directory = "127.0.0.1:7400"};

std::string peer_ip(TcpStream& stream) {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    ::getpeername(stream.socket().get(), reinterpret_cast<sockaddr*>(&peer), &size);
    return ::inet_ntoa(peer.sin_addr);
}

ASYNC_TEST(SourceProxy, RelaysEachConnectionFromTheSourceUntilBothDirectionsHaveEnded) {
    TcpListener broker = unwrap(TcpListener::bind({}));
    const SocketAddress proxy =
        co_await start_source_proxy(room, broker.address().port, unwrap(parse_ip_address("127.0.0.9")));
    for (int round = 0; round < 2; ++round) {
        TcpStream client = co_await connect_tcp(proxy);
        TcpStream served = co_await broker.accept();
        EXPECT_EQ(peer_ip(served), "127.0.0.9");

        const std::string question(20'000, 'q');
        co_await client.write(question);
        client.shutdown_write();
        EXPECT_TRUE(co_await read_to_end(served) == question);
        co_await served.write("answer");
        served.shutdown_write();
        EXPECT_EQ(co_await read_to_end(client), "answer");
    }
}

ASYNC_TEST(SourceProxy, NeedsASourceOfTheBrokersFamilyAndOfThisMachine) {
    const TcpListener broker = unwrap(TcpListener::bind({}));
    const std::uint16_t port = broker.address().port;
    EXPECT_EQ(co_await message_of(start_source_proxy(room, port, unwrap(parse_ip_address("::1")))),
              "No matching address");

    const SocketAddress proxy = co_await start_source_proxy(room, port, unwrap(parse_ip_address("192.0.2.1")));
    TcpStream client = co_await connect_tcp(proxy);
    EXPECT_EQ(co_await read_to_end(client), "");
}

} // namespace
} // namespace tallowick
