#include "platform/base/hex.hpp"
#include "platform/mqtt/broker/broker.hpp"
#include "support/async_test.hpp"
#include "support/mqtt_peer.hpp"

#include <random>

namespace tallowick::mqtt {
namespace {

using enum Qos;
using Packets = std::vector<Packet>;

struct MqttBroker : testing::Test {
    std::optional<Broker> broker{std::in_place, BrokerSettings{}};
    Instant now;

    /// Takes as many turns as the packets need.
    void send(SessionId client, const Packets& packets) {
        broker->receive(client, bytes_of(packets), now);
        while (broker->has_unread(client)) {
            broker->read_on(client, now);
        }
    }

    /// Closes the connection, and takes as many turns as what it leaves needs.
    void close(SessionId client) {
        broker->close(client);
        work();
    }

    void work() {
        while (broker->has_work()) {
            broker->work(now);
        }
    }

    std::string take_output(SessionId client) {
        std::string output;
        for (std::string_view bytes; !(bytes = broker->output(client)).empty(); broker->sent(client, bytes.size())) {
            output += bytes;
        }
        return output;
    }

    /// Everything that comes for the client while it takes all that comes, until the broker has nothing more to do.
    std::string take_all(SessionId client) {
        std::string output;
        do {
            work();
            output += take_output(client);
        } while (broker->has_work());
        return output;
    }

    testing::AssertionResult gets(SessionId client, const Packets& packets) {
        const std::string output = to_hex(take_output(client));
        const std::string expected = to_hex(bytes_of(packets));
        return testing::AssertionResult(output == expected) << "got " << output << ", expected " << expected;
    }

    SessionId connected(const Connect& connect = {}) {
        const SessionId client = broker->open(now).value();
        send(client, {connect});
        EXPECT_TRUE(gets(client, {ConnAck{}}));
        return client;
    }

    SessionId subscribed(std::string_view filter, Qos qos) {
        const SessionId client = connected();
        send(client, {Subscribe{1, {{filter, qos}}}});
        work();
        EXPECT_TRUE(gets(client, {SubAck{1, {qos}}}));
        return client;
    }
};

TEST_F(MqttBroker, AnswersOneClientAsTheProtocolSays) {
    const Connect hello;
    const ConnAck welcome;
    const struct {
        const char* what;
        Packets sent;
        Packets answered;
        bool ends = false;
    } cases[] = {
        {"ping", {hello, PingReq{}}, {welcome, PingResp{}}},
        {"no session is kept", {Connect{.client_id = "c", .clean_session = false}}, {welcome}},
        {"a session without a name",
         {Connect{.clean_session = false}},
         {ConnAck{ConnectCode::identifier_rejected}},
         true},
        {"no CONNECT first", {PingReq{}, hello}, {}, true},
        {"a second CONNECT", {hello, hello, PingReq{}}, {welcome}, true},
        {"a broker's packet", {hello, PingResp{}}, {welcome}, true},
        {"nothing after DISCONNECT", {hello, Disconnect{}, PingReq{}}, {welcome}, true},
        {"stray acknowledgements", {hello, PubAck{5}, PubComp{5}, PubRel{5}}, {welcome, PubComp{5}}},
        {"a control character in a client identifier", {Connect{.client_id = "c\x01"}}, {}, true},
        {"a control character in a user name", {Connect{.user = "\x7f"}}, {}, true},
        {"a control character in a will's topic", {Connect{.will = Publish{"w\xc2\x85", ""}}}, {}, true},
        {"a control character in a topic", {hello, Publish{"a\x1f", "1"}, PingReq{}}, {welcome}, true},
        {"a control character in a filter", {hello, Subscribe{1, {{"\xc2\x9f", at_most_once}}}}, {welcome}, true},
        {"the first character past them", {hello, Publish{"\xc2\xa0 ~", "1"}, PingReq{}}, {welcome, PingResp{}}},
        {"the lower QoS holds",
         {hello, Subscribe{1, {{"a", at_most_once}, {"b", exactly_once}}}, Publish{"a", "1", at_least_once, 9},
          Publish{"b", "2", at_least_once, 9, false, true}},
         {welcome, SubAck{1, {at_most_once, exactly_once}}, PubAck{9}, PubAck{9}, Publish{"a", "1"},
          Publish{"b", "2", at_least_once, 1}}},
        {"overlapping filters deliver once, at the highest QoS",
         {hello, Subscribe{1, {{"#", at_most_once}, {"a/+", at_least_once}, {"a/b", at_most_once}}},
          Publish{"a/b", "1", at_least_once, 9}},
         {welcome, SubAck{1, {at_most_once, at_least_once, at_most_once}}, PubAck{9},
          Publish{"a/b", "1", at_least_once, 1}}},
        {"subscribing again replaces, and unsubscribing ends it",
         {hello, Subscribe{1, {{"+", at_least_once}}}, Subscribe{2, {{"+", at_most_once}}},
          Publish{"a", "1", at_least_once, 9}, Unsubscribe{3, {"+", "never"}}, Publish{"a", "2"}},
         {welcome, SubAck{1, {at_least_once}}, SubAck{2, {at_most_once}}, PubAck{9}, UnsubAck{3}, Publish{"a", "1"}}},
        {"QoS 2 passes on once until it is released",
         {hello, Subscribe{1, {{"a", at_most_once}}}, Publish{"a", "1", exactly_once, 9},
          Publish{"a", "1", exactly_once, 9, false, true}, PubRel{9}, Publish{"a", "2", exactly_once, 9}},
         {welcome, SubAck{1, {at_most_once}}, PubRec{9}, PubRec{9}, PubComp{9}, PubRec{9}, Publish{"a", "1"},
          Publish{"a", "2"}}},
    };
    for (const auto& [what, sent, answered, ends] : cases) {
        const SessionId client = broker->open(now).value();
        send(client, sent);
        EXPECT_TRUE(gets(client, answered)) << what;
        EXPECT_EQ(broker->has_ended(client), ends) << what;
        broker->close(client);
    }
}

TEST_F(MqttBroker, TellsAClientOfAnotherVersionSo) {
    const SessionId client = broker->open(now).value();
    broker->receive(client, unwrap(from_hex("100d00044d51545405020000000000")), now);
    EXPECT_TRUE(gets(client, {ConnAck{ConnectCode::unsupported_version}}));
    EXPECT_TRUE(broker->has_ended(client));
}

TEST_F(MqttBroker, TheWindowHoldsMessagesBackInOrderUntilEachIsComplete) {
    broker.emplace(BrokerSettings{.most_in_flight = 1});
    const SessionId reader = subscribed("a", exactly_once);
    send(connected(), {Publish{"a", "1", exactly_once, 7}, Publish{"a", "2", at_least_once, 8},
                       Publish{"a", "3", at_least_once, 9}, Publish{"a", "4"}});
    EXPECT_TRUE(gets(reader, {Publish{"a", "1", exactly_once, 1}}));
    send(reader, {PubRec{1}, PingReq{}});
    EXPECT_TRUE(gets(reader, {PubRel{1}, PingResp{}}));
    send(reader, {PubComp{1}});
    EXPECT_TRUE(gets(reader, {Publish{"a", "2", at_least_once, 2}}));
    send(reader, {PubAck{2}});
    EXPECT_TRUE(gets(reader, {Publish{"a", "3", at_least_once, 3}, Publish{"a", "4"}}));
}

TEST_F(MqttBroker, EndsAClientWhoseAcknowledgementDoesNotFitTheMessage) {
    const struct {
        Qos qos;
        Packets acknowledgements;
        bool ends;
    } cases[] = {
        {at_least_once, {PubAck{1}, PubAck{1}}, false},
        {at_least_once, {PubRec{1}}, true},
        {at_least_once, {PubComp{1}}, true},
        {exactly_once, {PubRec{1}, PubRec{1}, PubComp{1}, PubComp{1}}, false},
        {exactly_once, {PubAck{1}}, true},
        {exactly_once, {PubComp{1}}, true},
    };
    for (const auto& [qos, acknowledgements, ends] : cases) {
        const SessionId reader = subscribed("a", qos);
        send(connected(), {Publish{"a", "1", qos, 9}});
        EXPECT_TRUE(gets(reader, {Publish{"a", "1", qos, 1}}));
        send(reader, acknowledgements);
        EXPECT_EQ(broker->has_ended(reader), ends) << acknowledgements.size();
        broker->close(reader);
    }
}

TEST(MqttInFlight, IdentifiersWrapPastZeroAndThoseInUse) {
    InFlight in_flight(2);
    EXPECT_EQ(in_flight.add(), 1);
    for (int id = 2; id <= 65'535; ++id) {
        in_flight.remove(in_flight.add());
    }
    EXPECT_EQ(in_flight.add(), 2);
}

TEST_F(MqttBroker, RetainsTheLastMessageOfEachTopicWhileThereIsRoom) {
    broker.emplace(BrokerSettings{.most_retained = 3, .most_retained_bytes = 2'000});
    const auto retained = [](std::string_view topic, std::string_view payload) {
        return Publish{.topic = topic, .payload = payload, .retain = true};
    };
    const SessionId live = subscribed("a", at_most_once);
    const SessionId writer = connected();
    send(writer, {retained("a/old", "0"), retained("a", "1"), retained("a/b", "2"), retained("a/gone", "3"),
                  retained("a/gone", ""), retained("ab", "4"), retained("a", "5")});
    EXPECT_TRUE(gets(live, {Publish{"a", "1"}, Publish{"a", "5"}}));
    send(live, {Subscribe{2, {{"a/#", at_least_once}}}});
    work();
    EXPECT_TRUE(gets(live, {SubAck{2, {at_least_once}}, retained("a", "5"), retained("a/b", "2")}));

    const std::string large(1'750, 'x');
    send(writer, {retained("z", large), Subscribe{1, {{"#", at_most_once}}}});
    work();
    EXPECT_TRUE(gets(writer, {SubAck{1, {at_most_once}}, retained("z", large)}));
}

TEST_F(MqttBroker, AClientThatSendsMuchTakesTurnsWithOthers) {
    // A packet is a step, and so is each node that its match visits, here the root and "a", and each message delivered.
    // What comes is read at once for a first turn, and the rest waits in line.
    broker.emplace(BrokerSettings{.turn_steps = 8, .first_turn_steps = 4});
    const SessionId reader = subscribed("a", at_most_once);
    const SessionId writer = connected();
    const SessionId other = connected();
    broker->receive(
        writer,
        bytes_of({Publish{"a", "0"}, Publish{"a", "1"}, Publish{"a", "2"}, Publish{"a", "3"}, Publish{"a", "4"}}), now);
    EXPECT_TRUE(broker->has_unread(writer));
    EXPECT_TRUE(gets(reader, {Publish{"a", "0"}}));
    send(other, {PingReq{}});
    EXPECT_TRUE(gets(other, {PingResp{}}));
    EXPECT_EQ(broker->work(now), writer);
    EXPECT_TRUE(gets(reader, {Publish{"a", "1"}, Publish{"a", "2"}}));
    EXPECT_EQ(broker->work(now), writer);
    EXPECT_FALSE(broker->has_unread(writer));
    EXPECT_TRUE(gets(reader, {Publish{"a", "3"}, Publish{"a", "4"}}));
}

/// A filter of `levels` levels of "+", and a topic that it matches.
std::pair<std::string, std::string> deep_filter_and_topic(int levels) {
    std::string filter = "+";
    std::string topic = "a";
    for (int level = 1; level < levels; ++level) {
        filter += "/+";
        topic += "/a";
    }
    return {filter, topic};
}

TEST_F(MqttBroker, AMatchTakesTurnsAndWhatItsPublisherSendsNextWaitsForIt) {
    // Each level of the filter is a node that the match visits, so it takes three turns for each message.
    broker.emplace(BrokerSettings{.turn_steps = 16, .first_turn_steps = 16});
    const auto [filter, topic] = deep_filter_and_topic(40);
    const SessionId reader = connected();
    send(reader, {Subscribe{1, {{filter, at_most_once}, {"b", at_most_once}}}});
    const SessionId leaving = subscribed(filter, at_most_once);
    const SessionId writer = connected();
    broker->receive(writer, bytes_of({Publish{topic, "1"}, Publish{topic, "2", at_least_once, 7}, Publish{"b", "3"}}),
                    now);
    EXPECT_TRUE(broker->has_unread(writer));
    EXPECT_TRUE(gets(reader, {SubAck{1, {at_most_once, at_most_once}}}));
    // Meanwhile one subscriber goes, and another comes.
    broker->close(leaving);
    const SessionId late = connected();
    broker->receive(late, bytes_of({Subscribe{1, {{filter, at_most_once}}}}), now);
    EXPECT_TRUE(gets(late, {SubAck{1, {at_most_once}}}));
    EXPECT_EQ(broker->work(now), writer);
    EXPECT_TRUE(gets(reader, {}));
    work();
    EXPECT_FALSE(broker->has_unread(writer));
    EXPECT_TRUE(gets(writer, {PubAck{7}}));
    EXPECT_TRUE(gets(reader, {Publish{topic, "1"}, Publish{topic, "2"}, Publish{"b", "3"}}));
    // Its subscription came after the first message was published, whose match finds no filter added since it began,
    // and before the second was read.
    EXPECT_TRUE(gets(late, {Publish{topic, "2"}}));
    for (const SessionId client : {reader, late, writer}) {
        close(client);
    }
    EXPECT_FALSE(broker->has_work());
}

TEST_F(MqttBroker, ARetainedMessageWhoseMatchIsUnderWayReachesASubscriptionMadeMeanwhileOnceAsARetainedCopy) {
    broker.emplace(BrokerSettings{.turn_steps = 16, .first_turn_steps = 16});
    const auto [filter, topic] = deep_filter_and_topic(40);
    const SessionId reader = subscribed(filter, at_most_once);
    const SessionId writer = connected();
    broker->receive(writer, bytes_of({Publish{.topic = topic, .payload = "kept", .retain = true}}), now);
    ASSERT_TRUE(broker->has_unread(writer));
    // The reader's filter, whose last node the match reaches last.
    const SessionId late = connected();
    send(late, {Subscribe{1, {{filter, at_most_once}}}});
    work();
    EXPECT_TRUE(gets(late, {SubAck{1, {at_most_once}}, Publish{topic, "kept", at_most_once, 0, true}}));
    EXPECT_TRUE(gets(reader, {Publish{topic, "kept"}}));
}

TEST_F(MqttBroker, FiltersTakeTurnsAndWhatTheirClientSendsNextWaitsForThem) {
    // A filter subscribed to takes a step for each of its levels, and one unsubscribed from that is not held takes one.
    // Each goes whole, so that here each turn takes one filter of 40 levels.
    broker.emplace(BrokerSettings{.turn_steps = 16, .first_turn_steps = 16});
    const auto [filter, topic] = deep_filter_and_topic(40);
    const Publish kept{.topic = "b", .payload = "kept", .retain = true};
    send(connected(), {kept});
    const struct {
        const char* what;
        Packet packet;
        /// Those after the first, which leave it unanswered.
        int turns;
        Packets answered;
    } cases[] = {
        {"SUBSCRIBE",
         Subscribe{1, {{filter, at_least_once}, {"b", at_least_once}, {filter, at_least_once}, {filter, at_most_once}}},
         2,
         {SubAck{1, {at_least_once, at_least_once, at_least_once, at_most_once}}, PingResp{}, Publish{topic, "1"},
          kept}},
        {"UNSUBSCRIBE", Unsubscribe{2, std::vector<std::string_view>(40, "c")}, 2, {UnsubAck{2}, PingResp{}}},
    };
    for (const auto& [what, packet, turns, answered] : cases) {
        const SessionId client = connected();
        const SessionId other = connected();
        broker->receive(client, bytes_of({packet, PingReq{}, Publish{topic, "1"}}), now);
        for (int turn = 0; turn < turns; ++turn) {
            EXPECT_TRUE(broker->has_unread(client)) << what;
            EXPECT_TRUE(gets(client, {})) << what;
            send(other, {PingReq{}});
            EXPECT_TRUE(gets(other, {PingResp{}})) << what;
            EXPECT_EQ(broker->work(now), client) << what;
        }
        work();
        EXPECT_TRUE(gets(client, answered)) << what;
        close(client);
        close(other);
    }

    // A session that ends with its filters half taken is never answered, and leaves nothing behind.
    const SessionId client = connected({.client_id = "c"});
    broker->receive(client, bytes_of({Subscribe{1, {{filter, at_most_once}, {"d/" + filter, at_most_once}}}}), now);
    EXPECT_TRUE(broker->has_unread(client));
    const SessionId newcomer = connected({.client_id = "c"});
    EXPECT_TRUE(broker->has_ended(client));
    EXPECT_FALSE(broker->has_unread(client));
    EXPECT_TRUE(gets(client, {}));
    close(client);
    EXPECT_FALSE(broker->has_work());
    close(newcomer);
}

TEST_F(MqttBroker, AWillGoesOutInTurnsOnceItsSessionIsGone) {
    broker.emplace(BrokerSettings{.turn_steps = 16, .first_turn_steps = 16});
    const auto [filter, topic] = deep_filter_and_topic(40);
    const SessionId watcher = subscribed(filter, at_most_once);
    broker->close(connected({.will = Publish{topic, "will"}}));
    EXPECT_TRUE(broker->has_work());
    broker->work(now);
    EXPECT_TRUE(gets(watcher, {}));
    work();
    EXPECT_TRUE(gets(watcher, {Publish{topic, "will"}}));
}

TEST_F(MqttBroker, FindsRetainedMessagesAFewStepsAtATimeAndOnlyAsFastAsTheClientTakesThem) {
    const std::string payload(100, 'x');
    const std::size_t cost = StoredMessage(Publish{"r/0", payload}).cost() + hold_cost;
    broker.emplace(BrokerSettings{.turn_steps = 2, .retained_ahead = 3 * cost});
    std::vector<std::string> topics;
    for (int number = 0; number < 10; ++number) {
        topics.push_back(fmt::format("r/{}", number));
    }
    const auto retained = [&](int number, std::string_view text) {
        return Publish{.topic = topics[number], .payload = text, .retain = true};
    };
    const SessionId writer = connected();
    for (int number = 0; number < 9; ++number) {
        send(writer, {retained(number, payload)});
    }
    const SessionId reader = subscribed("unrelated", at_most_once);
    const auto take_all = [&] { return to_hex(this->take_all(reader)); };

    // Each turn takes two steps, a visit to one level each, and the searches wait while three messages wait for the
    // client.
    send(reader, {Subscribe{2, {{"r/+", at_most_once}}}});
    EXPECT_TRUE(broker->has_work());
    work();
    EXPECT_FALSE(broker->has_work());
    EXPECT_TRUE(
        gets(reader, {SubAck{2, {at_most_once}}, retained(0, payload), retained(1, payload), retained(2, payload)}));
    // Taking them lets the search go on. Meanwhile a message goes, one that was found is replaced, and one comes that
    // the search has not reached: kept after the subscription took effect, it comes once, live.
    send(writer, {retained(5, ""), retained(1, "again"), retained(9, payload)});
    EXPECT_EQ(take_all(), to_hex(bytes_of({Publish{topics[5], ""}, Publish{topics[1], "again"},
                                           Publish{topics[9], payload}, retained(3, payload), retained(4, payload),
                                           retained(6, payload), retained(7, payload), retained(8, payload)})));

    // Each subscription gets every message once, even one that comes while the messages are being looked for: a filter
    // named twice in one SUBSCRIBE gets them twice, and one subscribed to again midway gets the rest and then all.
    // What the search finds before it waits for the client.
    const Packets first = {retained(0, payload), retained(1, "again"), retained(2, payload), retained(3, payload),
                           retained(4, payload)};
    const Packets rest = {retained(6, payload), retained(7, payload), retained(8, payload), retained(9, payload)};
    const std::string all = to_hex(bytes_of(first)) + to_hex(bytes_of(rest));
    send(reader, {Subscribe{3, {{"r/#", at_most_once}, {"r/#", at_most_once}}}});
    EXPECT_EQ(take_all(), to_hex(bytes_of({SubAck{3, {at_most_once, at_most_once}}})) + all + all);
    send(reader, {Subscribe{4, {{"r/#", at_most_once}}}});
    work();
    EXPECT_EQ(to_hex(take_output(reader)), to_hex(bytes_of({SubAck{4, {at_most_once}}})) + to_hex(bytes_of(first)));
    send(reader, {Subscribe{5, {{"r/#", at_most_once}}}});
    EXPECT_EQ(take_all(), to_hex(bytes_of({SubAck{5, {at_most_once}}})) + to_hex(bytes_of(rest)) + all);

    // A message that replaces one which the search has not reached comes once too, live.
    send(reader, {Subscribe{6, {{"r/+", at_most_once}}}});
    work();
    EXPECT_EQ(to_hex(take_output(reader)), to_hex(bytes_of({SubAck{6, {at_most_once}}})) + to_hex(bytes_of(first)));
    send(writer, {retained(8, "new")});
    EXPECT_EQ(take_all(), to_hex(bytes_of({Publish{topics[8], "new"}, retained(6, payload), retained(7, payload),
                                           retained(9, payload)})));

    // Unsubscribing ends the search, and so does the end of the session.
    send(reader, {Subscribe{7, {{"r/#", at_most_once}}}});
    work();
    EXPECT_EQ(to_hex(take_output(reader)), to_hex(bytes_of({SubAck{7, {at_most_once}}})) + to_hex(bytes_of(first)));
    send(reader, {Subscribe{8, {{"r/#", at_most_once}}}, Unsubscribe{9, {"r/#"}}});
    EXPECT_EQ(take_all(), to_hex(bytes_of({SubAck{8, {at_most_once}}, UnsubAck{9}})));
    send(reader, {Subscribe{10, {{"r/#", at_most_once}}}});
    close(reader);
    EXPECT_FALSE(broker->has_work());
}

TEST_F(MqttBroker, EachEntryGetsTheRetainedMessagesAtItsOwnQosInTheOrderOfTheEntries) {
    // Each entry replaces the subscription to its filter before it and has its own copies, as if it came in a SUBSCRIBE
    // of its own, also where other filters stand between two entries of one. The message is retained at QoS 2, so each
    // copy comes at its entry's QoS.
    const Publish kept{.topic = "a/t", .payload = "k", .qos = exactly_once, .id = 1, .retain = true};
    const SessionId writer = connected();
    send(writer, {kept});
    const auto copy = [](Qos qos, PacketId id) { return Publish{"a/t", "k", qos, id, true}; };
    const struct {
        std::vector<Subscription> entries;
        Packets copies;
    } cases[] = {
        {{{"a/t", at_most_once}, {"a/t", at_least_once}}, {copy(at_most_once, 0), copy(at_least_once, 1)}},
        {{{"a/t", at_least_once}, {"a/t", at_most_once}}, {copy(at_least_once, 1), copy(at_most_once, 0)}},
        {{{"a/t", at_least_once},
          {"a/t", at_most_once},
          {"a/t", at_most_once},
          {"a/t", at_least_once},
          {"a/t", at_most_once}},
         {copy(at_least_once, 1), copy(at_most_once, 0), copy(at_most_once, 0), copy(at_least_once, 2),
          copy(at_most_once, 0)}},
        {{{"a/#", exactly_once}, {"a/+", at_most_once}, {"a/#", at_least_once}},
         {copy(exactly_once, 1), copy(at_most_once, 0), copy(at_least_once, 2)}},
        {{{"a/+", at_least_once},
          {"a/#", at_most_once},
          {"b", exactly_once},
          {"a/+", at_least_once},
          {"a/t", exactly_once}},
         {copy(at_least_once, 1), copy(at_most_once, 0), copy(at_least_once, 2), copy(exactly_once, 3)}},
    };
    for (const auto& [entries, copies] : cases) {
        const SessionId reader = connected();
        SubAck granted{1, {}};
        for (const Subscription& entry : entries) {
            granted.granted.emplace_back(entry.qos);
        }
        send(reader, {Subscribe{1, entries}});
        work();
        Packets expected = {granted};
        expected.insert(expected.end(), copies.begin(), copies.end());
        EXPECT_TRUE(gets(reader, expected)) << entries.size() << " entries";
        close(reader);
    }
}

TEST_F(MqttBroker, OneSubscribeGivesTheRetainedCopiesThatItsEntriesGiveOneAfterAnother) {
    // With searches of a few steps at a time, which wait for their client after a few messages.
    std::mt19937 random(30);
    static constexpr std::string_view topics[] = {"a", "a/b", "a/c", "b/b", "a/b/c", "$s/b"};
    static constexpr std::string_view filters[] = {"#", "a/#", "+/b", "a/+", "a", "+/+/c", "$s/#"};
    for (int round = 0; round < 200; ++round) {
        broker.emplace(BrokerSettings{.turn_steps = 1 + random() % 4, .retained_ahead = 1 + random() % 300});
        const SessionId writer = connected();
        for (std::size_t at = 0; at < std::size(topics); ++at) {
            if (random() % 4 != 0) {
                const auto qos = static_cast<Qos>(random() % 3);
                const auto id = static_cast<PacketId>(qos == at_most_once ? 0 : 1 + at);
                send(writer, {Publish{topics[at], fmt::format("{}", round), qos, id, true}});
            }
        }
        std::vector<Subscription> entries(1 + random() % 6);
        for (Subscription& entry : entries) {
            entry = {filters[random() % std::size(filters)], static_cast<Qos>(random() % 3)};
        }
        /// What one client gets for the SUBSCRIBEs, each sent once the broker is done with the one before, beside their
        /// acknowledgements.
        const auto copies = [&](const std::vector<Subscribe>& packets) {
            const SessionId reader = connected();
            std::string copied;
            for (const Subscribe& packet : packets) {
                send(reader, {packet});
                SubAck granted{packet.id, {}};
                for (const Subscription& entry : packet.subscriptions) {
                    granted.granted.emplace_back(entry.qos);
                }
                const std::string output = take_all(reader);
                const std::string acknowledgement = bytes_of({granted});
                EXPECT_TRUE(output.starts_with(acknowledgement)) << "round " << round;
                copied += output.substr(acknowledgement.size());
            }
            close(reader);
            return to_hex(copied);
        };
        std::vector<Subscribe> one_after_another;
        for (const Subscription& entry : entries) {
            one_after_another.push_back({static_cast<PacketId>(one_after_another.size() + 1), {entry}});
        }
        EXPECT_EQ(copies({{1, entries}}), copies(one_after_another)) << "round " << round;
        close(writer);
    }
}

TEST_F(MqttBroker, SubscribingOftenToAFilterThatFindsNothingStillTakesTurns) {
    // Each search begun takes its filter's levels apart again, a step each, so the repeats of many SUBSCRIBE packets
    // wait for other clients' turns, and a repeat of a filter of more levels than a turn has steps takes a turn.
    const struct {
        std::string filter;
        std::size_t packets;
        std::size_t least_turns;
    } cases[] = {{"nothing", 100, 100 * 256 / 8 - 1}, {deep_filter_and_topic(40).first, 1, 256}};
    for (const auto& [filter, packets, least_turns] : cases) {
        broker.emplace(BrokerSettings{.turn_steps = 8});
        const SessionId client = connected();
        const Subscribe repeats{1, std::vector<Subscription>(256, {filter, at_most_once})};
        send(client, Packets(packets, repeats));
        std::size_t turns = 0;
        for (; broker->has_work(); ++turns) {
            broker->work(now);
        }
        EXPECT_GE(turns, least_turns) << filter;
    }
}

TEST_F(MqttBroker, EveryEntryOfEveryBacklogCountsTowardsTheBound) {
    // Tiny messages to many who do not read: what adds up is the entries, since each message is held once.
    const std::size_t bound = 200 * 1024;
    broker.emplace(BrokerSettings{.all_holdings = bound, .kept_up_holding = 1024});
    std::vector<SessionId> stalled;
    for (int number = 0; number < 50; ++number) {
        stalled.push_back(subscribed("a", at_most_once));
    }
    const SessionId writer = connected();
    const std::size_t entries_per_message = stalled.size() * hold_cost;
    int published = 0;
    const auto any_ended = [&] {
        return std::ranges::any_of(stalled, [&](SessionId id) { return broker->has_ended(id); });
    };
    while (!any_ended() && published < 10'000) {
        send(writer, {Publish{"a", "1"}});
        ++published;
    }
    EXPECT_LE(published, static_cast<int>(bound / entries_per_message) + 1);
    EXPECT_GE(published, static_cast<int>(bound / (entries_per_message + 2 * sizeof(StoredMessage))) - 1);
    EXPECT_FALSE(broker->has_ended(writer));
}

TEST_F(MqttBroker, PublishesAWillOnceUnlessTheClientSaidGoodbye) {
    const SessionId watcher = subscribed("will", at_most_once);
    const auto with_will = [](std::string_view name) {
        return Connect{.client_id = name, .will = Publish{"will", name}};
    };
    const SessionId polite = connected(with_will("polite"));
    send(polite, {Disconnect{}});
    close(polite);
    close(connected(with_will("lost")));
    const SessionId faulty = connected(with_will("faulty"));
    send(faulty, {ConnAck{}});
    close(faulty);
    EXPECT_TRUE(gets(watcher, {Publish{"will", "lost"}, Publish{"will", "faulty"}}));
}

TEST_F(MqttBroker, ANewClientTakesOverItsIdentifierAndInheritsNothing) {
    const SessionId watcher = subscribed("state", at_most_once);
    const SessionId first = connected({.client_id = "c", .will = Publish{"state", "off"}});
    send(first, {Subscribe{1, {{"state", at_most_once}}}});

    const SessionId second = broker->open(now).value();
    send(second, {Connect{.client_id = "c", .clean_session = false}, Publish{"state", "on"}});
    EXPECT_TRUE(broker->has_ended(first));
    broker->close(first);
    EXPECT_TRUE(gets(watcher, {Publish{"state", "off"}, Publish{"state", "on"}}));
    EXPECT_TRUE(gets(second, {ConnAck{}}));

    connected({.client_id = "c"});
    EXPECT_TRUE(broker->has_ended(second));
}

TEST_F(MqttBroker, EndsSilentSessionsOnTime) {
    const SessionId unbounded = connected();
    const SessionId pinging = connected({.keep_alive = 2});
    const SessionId dawdling = broker->open(now).value();
    const Instant start = now;

    now += 2'999ms;
    EXPECT_EQ(broker->expire(now), start + 3s);
    send(pinging, {PingReq{}});
    broker->receive(dawdling, "\x10", now);
    EXPECT_EQ(broker->expire(start + 4'999ms), start + 5s);
    EXPECT_FALSE(broker->has_ended(dawdling));
    EXPECT_EQ(broker->expire(start + 5s), now + 3s);
    EXPECT_TRUE(broker->has_ended(dawdling));
    EXPECT_FALSE(broker->has_ended(pinging));
    broker->expire(now + 3s);
    EXPECT_TRUE(broker->has_ended(pinging));
    broker->expire(now + 1'000h);
    EXPECT_FALSE(broker->has_ended(unbounded));
}

TEST_F(MqttBroker, WhenFullOnlyThoseWhoSaidNothingGiveWay) {
    broker.emplace(BrokerSettings{.most_connections = 2});
    const SessionId first = connected();
    const SessionId silent = broker->open(now).value();
    connected();
    EXPECT_TRUE(broker->has_ended(silent));
    close(silent);
    EXPECT_FALSE(broker->open(now));
    // Until what a session leaves is dealt with, it counts.
    broker->close(first);
    EXPECT_FALSE(broker->open(now));
    work();
    EXPECT_TRUE(broker->open(now));
}

TEST_F(MqttBroker, RefusesSubscriptionsBeyondAClientsShare) {
    // Each filter here has one level.
    broker.emplace(BrokerSettings{.most_filters = 2, .most_filter_bytes = 6 + 2 * filter_level_cost});
    const SessionId client = subscribed("abcd", at_most_once);
    send(client, {Subscribe{2, {{"efg"}, {"e"}}}, Subscribe{3, {{"f"}, {"e"}}}, Unsubscribe{4, {"abcd"}},
                  Subscribe{5, {{"efg"}}}});
    EXPECT_TRUE(gets(client, {SubAck{2, {std::nullopt, at_most_once}}, SubAck{3, {std::nullopt, at_most_once}},
                              UnsubAck{4}, SubAck{5, {at_most_once}}}));
}

TEST_F(MqttBroker, CutsOffAClientWhoseBacklogPassesTheBound) {
    const struct {
        std::size_t payload_size;
        int least_held;
        int most_held;
    } cases[] = {{1'000, 3'000, 4'200}, {270'000, 100, 100}, {2'000'000, 16, 16}};
    for (const auto& [payload_size, least_held, most_held] : cases) {
        const SessionId stalled = subscribed("a", at_most_once);
        const SessionId writer = connected();
        const std::string packet = bytes_of({Publish{"a", std::string(payload_size, 'x')}});
        int held = -1;
        for (; !broker->has_ended(stalled) && held <= most_held; ++held) {
            broker->receive(writer, packet, now);
        }
        EXPECT_GE(held, least_held) << payload_size;
        EXPECT_LE(held, most_held) << payload_size;
        EXPECT_FALSE(broker->has_ended(writer));
    }
}

TEST_F(MqttBroker, ClientsCutOffTogetherLetGoOfTheirBacklogsInTurns) {
    // Subscribers that never read all pass their bound at the same message. What waited for them goes a step a message,
    // and counts no more meanwhile: a reader keeps getting what comes.
    broker.emplace(BrokerSettings{.most_queued = 10, .segment_size = 20'000, .segments = 1, .turn_steps = 16});
    std::vector<SessionId> stalled;
    for (int count = 0; count < 4; ++count) {
        stalled.push_back(subscribed("a", at_most_once));
    }
    const SessionId reader = subscribed("a", at_most_once);
    const SessionId writer = connected();
    const std::string payload(100, 'x');
    const Publish message{"a", payload};
    int sent = 0;
    for (; !broker->has_ended(stalled[0]); ++sent) {
        send(writer, {message});
        EXPECT_TRUE(gets(reader, {message}));
    }
    EXPECT_GT(sent, 50);
    for (const SessionId client : stalled) {
        EXPECT_TRUE(broker->has_ended(client));
        broker->close(client);
    }
    std::size_t turns = 0;
    for (; broker->has_work(); ++turns) {
        broker->work(now);
    }
    EXPECT_GE(turns, stalled.size() * sent / 16);
    send(writer, {message});
    EXPECT_TRUE(gets(reader, {message}));
}

TEST_F(MqttBroker, WhenAllBacklogsWouldPassTheirBoundTheLargestGoFirstButNoneThatKeepsUp) {
    const std::string payload(10'000, 'x');
    const std::size_t cost = StoredMessage(Publish{"a", payload}).cost();
    broker.emplace(BrokerSettings{.all_holdings = 9 * cost + cost / 2, .kept_up_holding = cost});
    const SessionId larger = subscribed("larger", at_most_once);
    const SessionId smaller = subscribed("smaller", at_most_once);
    const SessionId single = subscribed("single", at_most_once);
    const SessionId reader = subscribed("reader", at_most_once);
    const SessionId writer = connected();
    const auto publish = [&](std::string_view topic, int count) {
        for (int number = 0; number < count; ++number) {
            send(writer, {Publish{topic, payload}});
        }
    };
    publish("larger", 5);
    publish("smaller", 3);
    publish("single", 1);
    // The first time over the bound, everyone has emptied their backlog since the start, and nobody is cut off.
    for (int round = 0; round < 2; ++round) {
        publish("reader", 1);
        EXPECT_TRUE(gets(reader, {Publish{"reader", payload}}));
        EXPECT_EQ(broker->has_ended(larger), round == 1);
    }
    publish("smaller", 5);
    EXPECT_FALSE(broker->has_ended(smaller));
    publish("smaller", 1);
    EXPECT_TRUE(broker->has_ended(smaller));
    // One message is a small backlog, and the reader empties its own.
    EXPECT_FALSE(broker->has_ended(single));
    publish("reader", 1);
    EXPECT_TRUE(gets(reader, {Publish{"reader", payload}}));
    EXPECT_FALSE(broker->has_ended(reader));
    EXPECT_FALSE(broker->has_ended(writer));
}

TEST_F(MqttBroker, PartlySentPacketsAndWillsCountTowardsTheBoundTheLargestFirstButNoneThatKeepsUp) {
    broker.emplace(BrokerSettings{.all_holdings = 7'000, .kept_up_holding = 1'000});
    const std::string packet = bytes_of({Publish{"nobody", std::string(5'000, 'x')}});
    const auto sent = [&](SessionId client, std::size_t start, std::size_t end) {
        broker->receive(client, packet.substr(start, end - start), now);
    };
    const SessionId large = connected();
    const SessionId middle = connected();
    const SessionId small = connected();
    const SessionId tiny = connected();
    const SessionId steady = connected();
    sent(large, 0, 3'000);
    sent(middle, 0, 2'000);
    sent(small, 0, 1'500);
    sent(tiny, 0, 500);
    // The first time over the bound, everyone has read a whole packet since the start, and nobody is cut off.
    send(steady, {Publish{"nobody", std::string(5'000, 'x')}});
    sent(steady, 0, 2'000);
    EXPECT_FALSE(broker->has_ended(large));
    // Each packet that comes in whole spares its sender, however much of the next one it holds.
    sent(steady, 2'000, packet.size());
    sent(steady, 0, 3'500);
    EXPECT_TRUE(broker->has_ended(large));
    EXPECT_TRUE(broker->has_ended(middle));
    EXPECT_FALSE(broker->has_ended(small));
    broker->close(large);
    broker->close(middle);

    // A packet that completes counts no more, and a will counts for as long as its session lasts.
    sent(small, 1'500, packet.size());
    sent(steady, 3'500, packet.size());
    const std::string_view will = std::string_view(packet).substr(0, 5'000);
    const auto with_will = [&](std::size_t size) { return Connect{.will = Publish{"will", will.substr(0, size)}}; };
    // The largest goes first, whether or not its own CONNECT passed the bound.
    const SessionId heavy = connected(with_will(4'000));
    const SessionId light = connected(with_will(2'500));
    EXPECT_TRUE(broker->has_ended(heavy));
    const SessionId huge = connected(with_will(5'000));
    EXPECT_TRUE(broker->has_ended(huge));
    const std::pair<const char*, SessionId> spared[] = {
        {"small", small}, {"tiny", tiny}, {"steady", steady}, {"light", light}};
    for (const auto& [what, client] : spared) {
        EXPECT_FALSE(broker->has_ended(client)) << what;
    }
}

TEST_F(MqttBroker, CutsOffAClientThatAsksAndNeverReads) {
    broker.emplace(BrokerSettings{.largest_packet = 100});
    const SessionId client = connected();
    send(client, Packets(2 * batch_size, PingReq{}));
    EXPECT_TRUE(broker->has_ended(client));
}

} // namespace
} // namespace tallowick::mqtt
