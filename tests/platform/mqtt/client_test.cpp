/*
 * Runs the MQTT client against a scripted peer that plays the broker packet by packet over a TCP
 * connection, and at the end against a real test broker. A test either gets a client in the middle
 * of its handshake, to script the broker's answers itself, or one that has been admitted and
 * subscribed to "in". From then on the test drives both ends in a single coroutine, so whatever
 * one end waits for must already have been sent by the other or be sent in the background.
 */
#include "platform/mqtt/client.hpp"
#include "support/async_test.hpp"
#include "support/mqtt_peer.hpp"
#include "support/test_broker.hpp"

#include <set>

namespace tallowick::mqtt {
namespace {

using enum Qos;

/// A client that is connecting, and the broker's end of its connection.
struct Call {
    // Finishes only once the broker's end has answered, so a test sends the answers before
    // awaiting this, or runs both together.
    Async<Client> connecting;
    Peer broker;
};

Async<Call> call(ClientOptions options) {
    TcpListener listener = unwrap(TcpListener::bind({}));
    // The connection completes in the listener's backlog, so awaiting it before the accept does
    // not block.
    auto stream = std::make_unique<TcpStream>(co_await connect_tcp(listener.address()));
    co_return Call{Client::connect(std::move(stream), "in", options), Peer(co_await listener.accept())};
}

Async<> admit(Peer& broker) {
    EXPECT_EQ(co_await broker.admit(), "in");
}

// With a keep-alive of an hour, no PingReq comes between the packets that a test expects.
Async<std::pair<Client, Peer>> admitted(ClientOptions options = {.keep_alive = 1h}) {
    auto [connecting, broker] = co_await call(options);
    std::optional<Client> client;
    // Neither can be awaited alone: the client waits for the broker's answers, and the broker's
    // end waits for the client's packets.
    co_await run_both(store_in(client, std::move(connecting)), admit(broker));
    co_return std::pair(*std::move(client), std::move(broker));
}

ASYNC_TEST(MqttClient, ConnectingFailsWithTheBrokersReason) {
    // The subscription carries identifier 1. A SubAck for 1 that grants nothing is a refusal, one
    // for 2 is unexpected, and one for 0 already fails in decoding.
    const std::pair<std::vector<Packet>, const char*> cases[] = {
        {{ConnAck{ConnectCode::not_authorized}}, "the MQTT broker refused the connection: not authorized"},
        {{ConnAck{}, SubAck{1, {std::nullopt}}}, "the MQTT broker refused the subscription"},
        {{ConnAck{}, SubAck{2, {at_least_once}}}, "the MQTT broker sent an unexpected packet"},
        {{ConnAck{}, SubAck{0, {at_least_once}}}, "malformed MQTT packet: packet identifier 0"},
    };
    for (const auto& [answer, message] : cases) {
        auto [connecting, broker] = co_await call({});
        co_await broker.send(answer);
        EXPECT_EQ(co_await message_of(std::move(connecting)), message);
    }
}

ASYNC_TEST(MqttClient, AcknowledgesUnaskedAndKeepsWhatCameBeforeTheEnd) {
    auto [client, broker] = co_await admitted();
    // Giving up on a receive must not cost a message: "first", sent afterwards, still reaches the
    // next receive.
    EXPECT_EQ(co_await message_of(with_deadline(1ms, client.receive())), "deadline has elapsed");
    co_await broker.send({Publish{"in", "first"}, Publish{"in", "second", at_least_once, 9, true}});
    // No receive is pending, so the client acknowledges on its own. The acknowledgement also shows
    // that both publications were read before the connection ends.
    EXPECT_EQ((co_await broker.expect<PubAck>()).id, 9);
    {
        const Peer closed = std::move(broker);
    }

    EXPECT_EQ((co_await client.receive()).payload, "first");
    EXPECT_TRUE((co_await client.receive()).retained);
    // The end is not used up by the first receive that reports it.
    for (int again = 0; again < 2; ++again) {
        EXPECT_EQ(co_await message_of(client.receive()), "the MQTT broker closed the connection");
    }
    EXPECT_EQ(co_await message_of(client.publisher().publish("out", "")), "the MQTT broker closed the connection");
}

// Takes its arguments by value, so that a spawned task owns them after the caller has moved on.
Async<> publish_through(Publisher publisher, std::string payload) {
    co_await publisher.publish("out", std::move(payload));
}

ASYNC_TEST(MqttClient, PublishersWaitForTheWindowAndHearOfTheEnd) {
    // With room for one in flight and one queued, "1" goes out and "2" is queued. The
    // acknowledgement of "1" lets "2" out, "3" takes the place in the queue, and "4" and "5" have
    // to wait.
    auto [client, broker] = co_await admitted({.keep_alive = 1h, .most_in_flight = 1, .most_queued = 1});
    const Publisher publisher = client.publisher();
    co_await publisher.publish("out", "1");
    const Publish first = co_await broker.expect<Publish>();
    EXPECT_EQ(first, (Publish{"out", "1", at_least_once, first.id}));
    co_await publisher.publish("out", "2");

    // An acknowledgement passes the publication that the window holds back.
    co_await broker.send({Publish{"in", "", at_least_once, 5}});
    co_await broker.expect<PubAck>();
    co_await broker.send({PubAck{first.id}});
    EXPECT_EQ((co_await broker.expect<Publish>()).payload, "2");

    co_await publisher.publish("out", "3");
    const std::array waiting{spawn(publish_through(publisher, "4")), spawn(publish_through(publisher, "5"))};
    // Gives both tasks time to start waiting for room before the client goes.
    co_await sleep_for(5ms);
    {
        const Client closed = std::move(client);
    }
    for (const TaskHandle& task : waiting) {
        EXPECT_EQ(co_await message_of(task.join()), "the MQTT connection is closed");
    }
    // "2" was never acknowledged, so "3" never left the queue, and the connection ends with
    // nothing more sent.
    EXPECT_FALSE(co_await broker.next());
}

ASYNC_TEST(MqttClient, RefusesWhatTheBrokerWouldCutItOffFor) {
    auto [client, broker] = co_await admitted();
    EXPECT_EQ(co_await message_of(client.publisher().publish("a/#", "")), "invalid MQTT topic");
    // Around the payload stand 9 bytes: 1 for the type, 3 for the length, 3 for the topic "a" and
    // 2 for the identifier. A payload of packet_limit - 8 is thus one byte over, and packet_limit
    // - 9 fits exactly.
    EXPECT_EQ(co_await message_of(client.publisher().publish("a", std::string(packet_limit - 8, 'x'))),
              "MQTT packet of 2097153 bytes is too large");
    co_await client.publisher().publish("a", std::string(packet_limit - 9, 'x'));
    EXPECT_EQ(encoded_size(co_await broker.expect<Publish>()), packet_limit);
}

ASYNC_TEST(MqttClient, PingsAndGivesUpOnASilentBroker) {
    auto [client, broker] = co_await admitted({.keep_alive = 1s});
    co_await broker.expect<PingReq>();
    co_await broker.send({PingResp{}});
    // This second ping stays unanswered, which is what ends the connection.
    co_await broker.expect<PingReq>();
    EXPECT_EQ(co_await message_of(client.receive()), "the MQTT broker stopped answering");
}

ASYNC_TEST(MqttClient, ASlowReceiverPausesReadingWithoutLosingTheBroker) {
    auto [client, broker] = co_await admitted({.keep_alive = 250ms});
    constexpr int count = 40;
    co_await broker.send(std::vector<Packet>(count, Publish{"in", "", at_least_once, 1}));
    int acknowledged = 0;
    for (int pings = 0; pings < 3;) {
        // The pings stay unanswered, yet the client must not give up while it is not reading. Had
        // it hung up, value() would throw on the empty result.
        ++(std::holds_alternative<PingReq>((co_await broker.next()).value()) ? pings : acknowledged);
    }
    // Fewer acknowledgements than publications show that the client stopped reading when its
    // receiver fell behind.
    EXPECT_LT(acknowledged, count);
    // Receiving makes room again, and all forty publications still have to arrive.
    for (int number = 0; number < count; ++number) {
        co_await client.receive();
    }
}

ASYNC_TEST(MqttClient, TasksOnManyThreadsPublishWhileOneReceives) {
    const TestBroker broker;
    auto stream = std::make_unique<TcpStream>(co_await connect_tcp(broker.address()));
    Client client = co_await Client::connect(std::move(stream), "out");
    std::set<std::string> missing;
    for (int number = 0; number < 600; ++number) {
        // The number is in the set before its task exists, and the task gets a copy, so only this
        // coroutine touches the set. Erasing exactly one entry below rules out duplicates and
        // altered payloads.
        spawn(publish_through(client.publisher(), *missing.insert(std::to_string(number)).first),
              Placement::any_thread);
    }
    while (!missing.empty()) {
        EXPECT_EQ(missing.erase((co_await client.receive()).payload), 1);
    }
}

} // namespace
} // namespace tallowick::mqtt
