/*
 * Runs the HTTP and WebSocket client against servers on this machine. For framing, faults and
 * reuse, a scripted listener speaks raw bytes, so an answer can be malformed or cut off; for
 * certificates and WebSockets, a router handles the requests. A helper turns the result or the
 * error of a request into one string, which is how a table can mix successes with messages.
 */
#include "platform/http/client.hpp"
#include "platform/http/message_reader.hpp"
#include "platform/http/websocket.hpp"
#include "platform/runtime/task.hpp"
#include "support/async_test.hpp"
#include "support/http_server.hpp"

#include <array>

namespace tallowick::http {
namespace {

using testing::EndsWith;
using testing::HasSubstr;

/// For each connection, what to say to each of its requests before closing it.
using Script = std::vector<std::vector<std::string>>;

// Takes both arguments by value, since they must live in the coroutine's frame after
// scripted_server has returned. Connections are served one at a time, and each closes when its
// stream leaves the loop body, which is how a script ends a message early.
Async<> play(TcpListener listener, Script script) {
    for (const auto& answers : script) {
        TcpStream stream = co_await listener.accept();
        MessageReader reader(stream, MessageReader::Kind::requests);
        for (const std::string& answer : answers) {
            co_await reader.read_head();
            co_await stream.write(answer);
        }
    }
    // Keeps the listener open once the script is used up, so a further connection is not refused
    // but waits unanswered; an empty script gives a mute server this way.
    co_await sleep_forever();
}

std::string scripted_server(Script script) {
    TcpListener listener = unwrap(TcpListener::bind({}));
    std::string url = "http://" + to_string(listener.address());
    spawn(play(std::move(listener), std::move(script)));
    return url;
}

std::string ok(std::string_view body) {
    return fmt::format("HTTP/1.1 200 OK\r\ncontent-length: {}\r\n\r\n{}", body.size(), body);
}

Async<std::string> outcome_of(ClientRequest request) {
    const auto text = co_await attempt(fetch_json<std::string>(std::move(request)));
    co_return text ? *text : text.error().message();
}

ASYNC_TEST(HttpClient, ReadsEveryFramingAndNamesEveryFault) {
    const std::string cases[][2] = {
        {"HTTP/1.1 100 Continue\r\n\r\n" + ok("\"a\""), "a"},
        {"HTTP/1.1 200 OK\r\ntransfer-encoding: chunked\r\n\r\n2\r\n\"b\r\n1\r\n\"\r\n0\r\n\r\n", "b"},
        {"HTTP/1.0 200 OK\r\n\r\n\"c\"", "c"},
        {"HTTP/1.1 302 Found\r\nlocation: /x\r\ncontent-length: 3\r\n\r\n\"d\"", "d"},
        {"HTTP/1.1 401 No\r\ncontent-length: 0\r\n\r\n", "HTTP status 401 Unauthorized from {}"},
        {ok("[]"), "unreadable answer from {}: invalid type: sequence, expected a string at line 1 column 0"},
        {"", "request to {} failed: the connection closed without an answer"},
        {"HTTP/1.1 200 OK\r\ncontent-length: 9\r\n\r\n\"e\"",
         "request to {} failed: the connection closed in the middle of a message"},
        {"HTTP/1.1 200 OK\r\ncontent-length: 99999999999\r\n\r\n", "request to {} failed: the answer is too large"},
        {"SSH-2.0-OpenSSH\r\n\r\n", "request to {} failed: malformed HTTP: bad version"},
    };
    for (const auto& [answer, outcome] : cases) {
        // The query is left out of the expected text: the errors here name the URL without it, so
        // a key passed there stays out of the message.
        const std::string url = scripted_server({{answer}}) + "/path";
        EXPECT_EQ(co_await outcome_of(Client().get(url + "?key=secret")), fmt::format(fmt::runtime(outcome), url));
    }
    const std::string mute = scripted_server({});
    EXPECT_THAT(co_await outcome_of(Client().get(mute).within(20ms)), EndsWith("timed out"));
    EXPECT_THAT(co_await outcome_of(Client().get(mute).bearer("secret\r\nx: y")),
                EndsWith("failed: the header authorization holds a line break or a NUL"));
    EXPECT_THAT(co_await outcome_of(Client().get(mute + "/a b")), EndsWith("invalid URL"));
    EXPECT_EQ(co_await outcome_of(Client().get("http://127.0.0.1:1")),
              "request to http://127.0.0.1:1 failed: Connection refused");
}

ASYNC_TEST(HttpClient, ReusesAConnectionAndSurvivesItsEnd) {
    // The first connection ends while it is idle, and the second just as it is used again.
    const std::string url = scripted_server({{ok("\"1\""), ok("\"2\"")}, {ok("\"3\""), ""}, {ok("\"4\"")}});
    const Client client;
    // Requests 1 and 2 share the first connection. Request 3 opens the second, and request 4 is
    // sent on it, meets a close without an answer and has to be repeated on the third, although it
    // is a POST.
    for (const char* expected : {"1", "2", "3", "4"}) {
        EXPECT_EQ(co_await outcome_of(client.post(url).within(20s)), expected);
    }
}

ASYNC_TEST(HttpClient, TrustsOnlyACurrentCertificateForTheHost) {
    const Router router = Router().get("/", [](const Request&) { return json_response("hello"); });
    const struct {
        Identity identity;
        std::string host;
        bool trusted;
        std::string outcome;
    } cases[] = {
        {make_identity("IP:127.0.0.1"), "127.0.0.1", true, "hello"},
        {make_identity("DNS:localhost"), "localhost", true, "hello"},
        {make_identity("IP:127.0.0.1"), "127.0.0.1", false, "certificate is not trusted"},
        {make_identity("IP:127.0.0.1", -1), "127.0.0.1", true, "certificate has expired"},
        {make_identity("IP:127.0.0.2"), "127.0.0.1", true, "certificate is for another host"},
        {make_identity("DNS:elsewhere"), "localhost", true, "certificate is for another host"},
    };
    for (const auto& [identity, host, trusted, outcome] : cases) {
        // Only the port is kept, so that the client connects by the case's own host, which the
        // certificate is checked against.
        const std::uint16_t port = unwrap(parse_socket_address(start_server(router, identity))).port;
        const Client client({.connect_limit = 60s, .also_trusted = trusted ? identity.certificate : ""});
        EXPECT_THAT(co_await outcome_of(client.get(fmt::format("https://{}:{}", host, port))), HasSubstr(outcome));
    }
}

Async<> echo_messages(WebSocket& socket) {
    while (const auto message = co_await socket.receive()) {
        co_await socket.write(message->bytes);
    }
}

Response upgrade(const Request& request) {
    // Comes before the key check, so a plain GET without a key is answered 400 and not 403.
    expect_websocket_upgrade(request);
    if (request.headers.get("authorization") != "Bearer key") {
        return empty_response(403);
    }
    return accept_websocket(request, {"echo", 1'000'000}, echo_messages);
}

ASYNC_TEST(WebSocket, CarriesMessagesUpToItsLimit) {
    const Identity identity = make_identity("IP:127.0.0.1");
    const Router router = Router().get("/", upgrade);
    const Client client({.connect_limit = 60s, .also_trusted = identity.certificate});
    // The client allows twice the server's 1,000,000 bytes, so the oversized message below breaks
    // the server's limit and not its own.
    const WebSocketSettings settings{"echo", 2'000'000};
    for (const std::string& url : {"ws://" + start_server(router), "wss://" + start_server(router, identity)}) {
        EXPECT_EQ((co_await send(client.get(url))).status, 400);
        EXPECT_THAT(co_await message_of(connect_websocket(client.get(url), settings)),
                    EndsWith("HTTP status 403 Forbidden"));

        const auto socket = co_await connect_websocket(client.get(url).bearer("key"), settings);
        // A receive given up at its deadline must leave the socket usable, as the exchange after
        // it shows.
        EXPECT_EQ(co_await message_of(with_deadline(10ms, socket->receive())), "deadline has elapsed");
        const std::string longest(1'000'000, 'm');
        co_await socket->write(longest);
        EXPECT_TRUE((co_await socket->receive()).value().bytes == longest);

        co_await socket->write("abc");
        std::array<char, 2> buffer{};
        // The message is longer than the buffer, so the first read takes ab and the next
        // overwrites just the first place with c.
        EXPECT_EQ(co_await socket->read_some(buffer), 2);
        EXPECT_EQ(co_await socket->read_some(buffer), 1);
        EXPECT_EQ(buffer[0], 'c');

        // The outcome is ignored, since the server may end the connection before or after the
        // write is done.
        static_cast<void>(co_await attempt(socket->write(longest + 'm')));
        // An error and an orderly end both count as no message here.
        EXPECT_FALSE((co_await attempt(socket->receive())).value_or(std::nullopt));
    }
}

} // namespace
} // namespace tallowick::http
