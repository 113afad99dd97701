#include "mqtt/connect.hpp"
#include "mqtt/room_reply.hpp"
#include "mqtt/room_seal.hpp"
#include "mqtt/room_topic.hpp"
#include "platform/http/websocket.hpp"
#include "support/async_test.hpp"
#include "support/http_server.hpp"
#include "support/mqtt_peer.hpp"
#include "support/test_broker.hpp"

namespace tallowick {
namespace {

using mqtt::Publish;

const std::string key(64, 'a');

TEST(RoomConnect, OnlyASignedInClientOnPort443OrLoopbackTakesTheWebSocket) {
    const std::pair<const char*, bool> cases[] = {{"hub.example:443", true},
                                                  {"127.0.0.1:7400", true},
                                                  {"localhost:7400", true},
                                                  {"hub.example:7400", false},
                                                  {"10.0.0.1:4443", false}};
    for (const auto& [directory, expected] : cases) {
        EXPECT_EQ(mqtt_uses_websocket({.directory = directory, .accounts = true}), expected) << directory;
        EXPECT_FALSE(mqtt_uses_websocket({.directory = directory}));
        EXPECT_FALSE(
            mqtt_uses_websocket({.directory = directory, .broker_address = SocketAddress{}, .accounts = true}));
    }
    EXPECT_EQ(room_broker({.directory = "[fd00::1]:7400"}, 7501).host, "fd00::1");
}

ASYNC_TEST(RoomConnect, CarriesTheLargestMessageOverTcp) {
    const TestBroker broker;
    const RoomConnection by_name{.directory = "localhost:1", .room_id = 65535, .mqtt_port = broker.address().port};
    const RoomConnection by_address{
        .directory = "unused.invalid:443", .broker_address = broker.address(), .accounts = true};
    const std::string topic = room_topic(by_name, "result", std::string(32, '0'));
    EXPECT_EQ(topic, "t1/rooms/65535/result/" + std::string(32, '0'));

    mqtt::Client receiver = co_await mqtt_connect(by_name, topic, 1min);
    const mqtt::Client sender = co_await mqtt_connect(by_address, "unused", 1min);
    co_await sender.publisher().publish(topic, std::string(max_message_size, 'x'));
    EXPECT_EQ((co_await next_payload(receiver, topic)).size(), max_message_size);
}

Async<> admit_next(TcpListener& listener, std::optional<mqtt::Qos> granted, std::vector<mqtt::Packet> then = {}) {
    mqtt::Peer peer(co_await listener.accept());
    co_await peer.admit(granted);
    co_await peer.send(std::move(then));
    while (co_await peer.next()) {
    }
}

ASYNC_TEST(RoomConnect, FailsUnlessTheSubscriptionIsGrantedInTime) {
    std::optional listener = unwrap(TcpListener::bind({}));
    const RoomConnection room{.broker_address = listener->address()};
    const TaskHandle refusing = spawn(admit_next(*listener, std::nullopt));
    EXPECT_EQ(co_await message_of(mqtt_connect(room, "a", 1min)), "the MQTT broker refused the subscription");
    co_await refusing.join();

    EXPECT_EQ(co_await message_of(mqtt_connect(room, "a", 250ms)), "deadline has elapsed");
    mqtt::Peer abandoned(co_await listener->accept());
    while (co_await abandoned.next()) {
    }

    listener.reset();
    EXPECT_THAT(co_await message_of(mqtt_connect(room, "a", 1min)),
                testing::StartsWith("cannot reach the MQTT broker at " + to_string(*room.broker_address)));
}

/// Admits the client, and sends back whatever it publishes.
Async<> echo_publications(http::WebSocket& socket) {
    co_await socket.receive();
    co_await socket.write(mqtt::bytes_of({mqtt::ConnAck{}, mqtt::SubAck{1, {mqtt::Qos::at_least_once}}}));
    while (const auto message = co_await socket.receive()) {
        mqtt::PacketReader reader(mqtt::packet_limit);
        reader.append(message->bytes);
        while (const auto packet = unwrap(reader.next())) {
            if (const auto* publish = std::get_if<Publish>(&*packet)) {
                co_await socket.write(mqtt::bytes_of({Publish{publish->topic, publish->payload}}));
            }
        }
    }
}

http::Response room_socket(const http::Request& request) {
    EXPECT_EQ(request.headers.get("sec-websocket-protocol"), "mqtt");
    EXPECT_EQ(request.headers.get("x-tallowick-room"), "7");
    if (request.headers.get("authorization") != "Bearer session") {
        return http::empty_response(401);
    }
    return http::accept_websocket(request, {"mqtt", mqtt::framed_packet_limit}, echo_publications);
}

ASYNC_TEST(RoomConnect, ReachesTheRoomSocketWithTheSessionAndWithinItsMessageLimit) {
    const Identity identity = make_identity("IP:0.0.0.0");
    const std::string plain = start_server(http::Router().get("/mqtt", room_socket));
    // TLS is chosen for port 443 off loopback, where a test may not listen. So the ":443" goes into the path, and the
    // host is 0.0.0.0, which leads to this machine without being a loopback address.
    const std::string tls = start_server(http::Router().get("/:443/mqtt", room_socket), identity);
    for (const std::string& directory : {plain, fmt::format("0.0.0.0:{}/:443", unwrap(parse_host_port(tls)).port)}) {
        RoomConnection room{.directory = directory,
                            .client = http::Client({.connect_limit = 1min, .also_trusted = identity.certificate}),
                            .room_id = 7,
                            .accounts = true};
        EXPECT_THAT(co_await message_of(mqtt_connect(room, "a", 1min)), testing::HasSubstr("401"));

        room.token = "session";
        mqtt::Client client = co_await mqtt_connect(room, "a", 1min);
        const std::array sizes{std::size_t{1'000}, max_message_size, std::size_t{1'000}};
        for (const std::size_t size : sizes) {
            co_await client.publisher().publish("a", std::string(size, 'x'));
        }
        for (const std::size_t size : sizes) {
            EXPECT_EQ((co_await next_payload(client, "a")).size(), size);
        }
    }
}

ASYNC_TEST(RoomReply, PassesOverAllButAFreshReadableReplyUnderItsKey) {
    const auto answer = [](const char* text) { return json::to_text(Answer{.text = text}); };
    const std::string payloads[] = {unwrap(room_seal(key, "result", answer("on another topic"))),
                                    unwrap(room_seal(key, "result", answer("retained"))),
                                    unwrap(room_seal(std::string(64, 'b'), "result", answer("forged"))),
                                    unwrap(room_seal(key, "result", "{}")),
                                    unwrap(room_seal(key, "result", answer("genuine"))),
                                    unwrap(room_seal(key, "result", "null"))};
    TcpListener listener = unwrap(TcpListener::bind({}));
    const TaskHandle broker = spawn(
        admit_next(listener, mqtt::Qos::at_least_once,
                   {Publish{"other", payloads[0]}, Publish{.topic = "result", .payload = payloads[1], .retain = true},
                    Publish{"result", payloads[2]}, Publish{"result", payloads[3]}, Publish{"result", "short"},
                    Publish{"result", payloads[4]}, Publish{"result", payloads[5]}}));

    mqtt::Client client = co_await mqtt_connect({.broker_address = listener.address()}, "result", 1min);
    EXPECT_EQ((co_await await_room_reply(client, "result", key, 1min)).value().text, "genuine");
    EXPECT_FALSE(co_await await_room_reply(client, "result", key, 1min));
    EXPECT_EQ(co_await message_of(await_room_reply(client, "result", key, 5ms)), "deadline has elapsed");
    broker.abort();
    EXPECT_EQ(co_await message_of(await_room_reply(client, "result", key, 1min)),
              "the MQTT broker closed the connection");
}

} // namespace
} // namespace tallowick
