/*
 * Feeds the reader streams cut at awkward places, from an in-memory peer that hands out prepared
 * pieces or over a real TCP pair, and checks that what it makes of the messages does not depend on
 * where reads end.
 */
#include "platform/http/message_reader.hpp"
#include "platform/runtime/tcp.hpp"
#include "support/async_test.hpp"

#include <deque>

namespace tallowick::http {
namespace {

/// A peer that decides where each read ends, as one can with TLS records.
struct Pieces final : Stream {
    std::deque<std::string> left;

    Async<std::size_t> read_some(std::span<char> buffer) override {
        if (left.empty()) {
            co_return 0;
        }
        // A read takes from the front piece alone, even when the buffer has room for more, and
        // what does not fit stays there for the next read.
        const std::size_t count = left.front().copy(buffer.data(), buffer.size());
        if (left.front().erase(0, count).empty()) {
            left.pop_front();
        }
        co_return count;
    }

    Async<> write(std::string_view) override { co_return; }
};

ASYNC_TEST(MessageReader, ReadsMessagesThatArriveAByteAtATime) {
    const std::string chunked = " HTTP/1.1\r\ntransfer-encoding: chunked\r\n\r\n";
    Pieces peer;
    for (const char byte : "GET /a HTTP/1.1\r\n\r\nPOST /b HTTP/1.1\r\ncontent-length: 2\r\n\r\n12POST /c" + chunked +
                               "0\r\n\r\nPOST /d" + chunked + "1;x=y\r\n3\r\n1\r\n4\r\n0\r\ntrailer: z\r\n\r\n") {
        peer.left.emplace_back(1, byte);
    }
    MessageReader reader(peer, MessageReader::Kind::requests);
    std::string seen;
    while (const std::optional<Head> head = co_await reader.read_head()) {
        // The limit of 2 is met exactly: by 12 in one body, and by 34 in two chunks of one byte.
        seen += head->target + (co_await reader.read_body(2)).value();
    }
    EXPECT_EQ(seen, "/a/b12/c/d34");
}

ASYNC_TEST(MessageReader, BoundsAHeadHoweverItIsCut) {
    Pieces peer;
    // Each piece ends with the first letter of the next header's name, and 100 of them make
    // 100,800 bytes with nothing wrong but the length.
    peer.left.assign(100, "ame: " + std::string(1000, 'v') + "\r\nn");
    peer.left.emplace_front("GET / HTTP/1.1\r\nn");
    peer.left.emplace_back("ame: last\r\n\r\n");
    MessageReader reader(peer, MessageReader::Kind::requests);
    EXPECT_EQ(co_await message_of(reader.read_head()), "malformed HTTP: the head is too long");
}

ASYNC_TEST(MessageReader, AWatchForHangingUpKeepsWhatArrivesAndEndsQuietlyWhenCancelled) {
    TcpListener listener = unwrap(TcpListener::bind({}));
    TcpStream client = co_await connect_tcp(listener.address());
    TcpStream server = co_await listener.accept();
    MessageReader reader(server, MessageReader::Kind::requests);

    co_await client.write("GET /next HTTP/1.1\r\n");
    // The watch loses the race, and its cancellation is no failure.
    EXPECT_EQ(co_await race(sleep_for(50ms), reader.await_hang_up()), 0U);
    EXPECT_EQ(reader.unread(), "GET /next HTTP/1.1\r\n");

    client.shutdown_write();
    // Once the client has ended its side, the watch wins, and its index is 1; the 10s only bound
    // the wait.
    EXPECT_EQ(co_await race(sleep_for(10s), reader.await_hang_up()), 1U);
}

} // namespace
} // namespace tallowick::http
