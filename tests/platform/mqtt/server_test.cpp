/*
 * Tests the broker over real TCP connections, from the outside. Clients serve where only the
 * messages matter, and raw peers where a test decides itself when to read, acknowledge, break the
 * protocol or hang up. Since everything is asynchronous, the tests order events by what comes
 * back: an acknowledgement, a message on a second topic or a ping's answer shows that the broker
 * has dealt with what was sent before. The last test covers the probe that asks whether an address
 * answers as an MQTT broker.
 */
#include "platform/mqtt/client.hpp"
#include "platform/mqtt/probe.hpp"
#include "support/async_test.hpp"
#include "support/mqtt_peer.hpp"
#include "support/test_broker.hpp"

#include <set>

namespace tallowick::mqtt {
namespace {

Async<Client> client_of(const TestBroker& broker, std::string filter) {
    auto stream = std::make_unique<TcpStream>(co_await connect_tcp(broker.address()));
    co_return co_await Client::connect(std::move(stream), std::move(filter), {.keep_alive = 60s});
}

Async<Peer> peer_of(const TestBroker& broker, std::string_view filter) {
    Peer peer(co_await connect_tcp(broker.address()));
    // Both packets go out at once, without waiting for the ConnAck. After the SubAck the
    // subscription is in force, so whatever is published later must reach this peer.
    co_await peer.send({Connect{}, Subscribe{1, {{filter, Qos::at_least_once}}}});
    co_await peer.expect<ConnAck>();
    co_await peer.expect<SubAck>();
    co_return peer;
}

// The number in front and the letter that fills the rest differ between neighbours, so a swapped,
// mixed or cut payload is noticed.
std::string numbered(int number, std::size_t size) {
    std::string payload = std::to_string(number);
    payload.resize(size, static_cast<char>('a' + number % 26));
    return payload;
}

ASYNC_TEST(MqttServer, ABurstArrivesWholeAndInOrderEvenWhenTheReaderStartsLate) {
    const TestBroker broker;
    Client reader = co_await client_of(broker, "burst");
    Client writer = co_await client_of(broker, "done");
    // Many small messages, then 32 large ones of 8.64 MB together, then a single one of the
    // largest size: around the payload, the topic "burst" leads to 13 bytes of header, topic and
    // identifier.
    for (const auto& [count, size] : {std::pair{500, 300}, {32, 270'000}, {1, packet_limit - 13}}) {
        for (int number = 0; number < count; ++number) {
            co_await writer.publisher().publish("burst", numbered(number, size));
        }
        co_await writer.publisher().publish("done", "");
        // "done" follows the burst on the same connection, so its return shows that the broker has
        // taken in the whole burst while the reader had yet to receive any of it.
        co_await writer.receive();
        for (int number = 0; number < count; ++number) {
            EXPECT_TRUE((co_await reader.receive()).payload == numbered(number, size)) << number << " of " << size;
        }
    }
}

ASYNC_TEST(MqttServer, ASubscriberThatStopsReadingIsCutOffAndHoldsNobodyUp) {
    const TestBroker broker;
    Peer stalled = co_await peer_of(broker, "flood");
    Client reader = co_await client_of(broker, "flood");
    constexpr int count = 200;
    for (int number = 0; number < count; ++number) {
        co_await reader.publisher().publish("flood", numbered(number, 270'000));
        // The reader gets each message before the next is published, so a broker held up by the
        // stalled peer would stop the test here.
        EXPECT_TRUE((co_await reader.receive()).payload == numbered(number, 270'000));
    }
    int arrived = 0;
    // What was already on its way still arrives, in order and without gaps, before the connection
    // ends.
    while (const auto packet = co_await stalled.next()) {
        EXPECT_TRUE(std::get<Publish>(*packet).payload == numbered(arrived++, 270'000));
    }
    EXPECT_LT(arrived, count);
}

// More retained messages than one turn finds come in the turns after it, each once, to a subscriber that takes them.
ASYNC_TEST(MqttServer, RetainedMessagesComeInTurnsEachOnceToASubscriberThatTakesThem) {
    const TestBroker broker({.turn_steps = 64});
    constexpr std::size_t count = 2'000;
    std::vector<std::string> topics;
    std::vector<Packet> retained;
    for (std::size_t number = 0; number < count; ++number) {
        topics.push_back(fmt::format("r/{}", number));
    }
    // A second loop, because each Publish only refers to the text of its topic: the vector of
    // topics must have stopped growing.
    for (std::size_t number = 0; number < count; ++number) {
        // Identifier 0 is not allowed, so they start at 1.
        const auto id = static_cast<PacketId>(number + 1);
        retained.push_back(
            Publish{.topic = topics[number], .payload = "x", .qos = Qos::at_least_once, .id = id, .retain = true});
    }
    Peer writer = co_await peer_of(broker, "unused");
    co_await writer.send(retained);
    // Once all are acknowledged, the reader's subscription finds them retained. One published
    // later would come without the retain flag.
    for (std::size_t number = 0; number < count; ++number) {
        co_await writer.expect<PubAck>();
    }

    Peer reader = co_await peer_of(broker, "r/#");
    std::set<std::string> arrived;
    for (std::size_t number = 0; number < count; ++number) {
        const Publish publish = co_await with_deadline(10s, reader.expect<Publish>());
        EXPECT_TRUE(publish.retain);
        arrived.emplace(publish.topic);
        // Without acknowledgements the broker's window would fill and the rest would not come.
        co_await reader.send({PubAck{publish.id}});
    }
    // As many topics as publications received, so none came twice.
    EXPECT_EQ(arrived.size(), count);
    // A surplus publication would arrive before the ping's answer and fail the expectation.
    co_await reader.send({PingReq{}});
    co_await reader.expect<PingResp>();
}

ASYNC_TEST(MqttServer, AFaultEndsOnlyItsOwnConnection) {
    // Room for a filter of 65,001 levels, each of which counts.
    const TestBroker broker({.connect_limit = 1h, .most_filter_bytes = 8 * 1024 * 1024});
    Client bystander = co_await client_of(broker, "#");
    const std::string hello = bytes_of({Connect{}});
    // The first two send something else in place of a CONNECT. The others are admitted and then
    // send a length beyond the limit, a length that does not end, and a wildcard in a topic.
    for (const std::string& bytes :
         {std::string("\x47\x02no"), bytes_of({Publish{"a", "before CONNECT"}}), hello + "\x30\xff\xff\xff\x7f",
          hello + "\x30\xff\xff\xff\xff\xff", hello + bytes_of({Publish{"a/#", "wildcard"}})}) {
        Peer offender(co_await connect_tcp(broker.address()));
        co_await offender.send_bytes(bytes);
        // Nothing but a ConnAck may come back, and the loop ends only when the broker closes the
        // connection.
        while (const auto packet = co_await offender.next()) {
            EXPECT_EQ(packet, Packet(ConnAck{}));
        }
    }
    const std::string slashes(65'000, '/');
    Peer deep = co_await peer_of(broker, slashes + "#");
    co_await deep.send({Publish{slashes, "deep"}});
    EXPECT_EQ((co_await deep.expect<Publish>()).payload, "deep");
    // This client subscribes to everything, so "deep" as its first message shows that no
    // publication of the offenders got through.
    EXPECT_EQ((co_await bystander.receive()).payload, "deep");
}

ASYNC_TEST(MqttServer, DeliversWhatAClientSentBeforeItHungUpAndThenItsWill) {
    const TestBroker broker;
    Client reader = co_await client_of(broker, "a");
    std::vector<Packet> packets(20, Publish{"a", "sent", Qos::at_least_once, 1});
    packets.insert(packets.begin(), Connect{.will = Publish{"a", "will"}});
    // The temporary peer hangs up at the end of the statement, without a Disconnect and without
    // reading an answer, so the will is due.
    co_await Peer(co_await connect_tcp(broker.address())).send(packets);
    for (int number = 0; number < 20; ++number) {
        EXPECT_EQ((co_await reader.receive()).payload, "sent");
    }
    EXPECT_EQ((co_await reader.receive()).payload, "will");
}

ASYNC_TEST(MqttServer, ClosesAConnectionThatSendsNoConnect) {
    const TestBroker broker({.connect_limit = 20ms});
    // The peer sends nothing, and an empty result means that the connection was closed.
    EXPECT_FALSE(co_await Peer(co_await connect_tcp(broker.address())).next());
}

ASYNC_TEST(MqttServer, StoppingClosesEveryConnection) {
    std::optional<TestBroker> broker(std::in_place);
    Peer peer = co_await peer_of(*broker, "a");
    broker.reset();
    EXPECT_FALSE(co_await peer.next());
}

// Returning destroys the peer and closes the connection, so an empty answer amounts to hanging up.
Async<> answer_once(TcpListener listener, std::string answer) {
    Peer peer(co_await listener.accept());
    co_await peer.expect<Connect>();
    co_await peer.send_bytes(answer);
}

ASYNC_TEST(MqttProbe, OnlyAConnAckCountsAsAnAnswer) {
    // A refusal still counts: only a broker answers with a ConnAck.
    const std::pair<std::string, bool> cases[] = {{bytes_of({ConnAck{ConnectCode::not_authorized}}), true},
                                                  {bytes_of({PingResp{}}), false},
                                                  {"HTTP/1.1 400 Bad Request\r\n\r\n", false},
                                                  {"", false}};
    for (const auto& [answer, expected] : cases) {
        TcpListener listener = unwrap(TcpListener::bind({}));
        const SocketAddress address = listener.address();
        spawn(answer_once(std::move(listener), answer));
        EXPECT_EQ(co_await answers_connect(address, 1min), expected) << answer;
    }
    const TestBroker broker;
    EXPECT_TRUE(co_await answers_connect(broker.address(), 1min));
    const TcpListener mute = unwrap(TcpListener::bind({}));
    // The connection succeeds although nobody accepts it, so only the time limit ends the wait.
    EXPECT_FALSE(co_await answers_connect(mute.address(), 20ms));
}

} // namespace
} // namespace tallowick::mqtt
