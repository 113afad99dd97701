/*
 * Checks that this MQTT code and Mosquitto understand each other, in both directions. Mosquitto's
 * command-line clients run as child processes against the test broker, and then the client here
 * talks to a mosquitto process. The programs have to be installed, and what they print is compared
 * line by line.
 */
#include "platform/mqtt/client.hpp"
#include "support/async_test.hpp"
#include "support/child_process.hpp"
#include "support/test_broker.hpp"

namespace tallowick::mqtt {
namespace {

using Words = std::vector<std::string>;

Words at(const TestBroker& broker, Words command) {
    command.insert(command.end(), {"-h", "127.0.0.1", "-p", std::to_string(broker.address().port)});
    return command;
}

// Waits for the program to end. Its failure comes out as an error that carries what it printed,
// which the check of the old protocol version relies on.
Async<> publish(const TestBroker& broker, Words options) {
    options.insert(options.begin(), "mosquitto_pub");
    co_await ChildProcess(at(broker, options)).finish();
}

ASYNC_TEST(Mosquitto, ItsClientsWorkWithOurBroker) {
    const TestBroker broker;
    co_await publish(broker, {"-t", "home/door", "-m", "shut", "-q", "1", "-r"});

    // The retained message also shows that a subscriber is ready.
    ChildProcess watcher(at(broker, {"mosquitto_sub", "-t", "home/+", "-q", "2", "-F", "%t %p qos=%q retained=%r"}));
    EXPECT_EQ(co_await watcher.read_line(), "home/door shut qos=1 retained=1");
    for (const std::string qos : {"0", "1", "2"}) {
        // "home/+" covers one level only, so the watcher must not print this one. If it did, the
        // next line read would not be "home/lamp".
        co_await publish(broker, {"-t", "home/lamp/unwatched", "-m", "off", "-q", qos});
        // The watcher subscribes at QoS 2, so each message keeps the QoS it was published with.
        co_await publish(broker, {"-t", "home/lamp", "-m", "on", "-q", qos, "-u", "any", "-P", "thing"});
        EXPECT_EQ(co_await watcher.read_line(), "home/lamp on qos=" + qos + " retained=0");
    }
    {
        ChildProcess doomed(at(broker, {"mosquitto_sub", "-t", "#", "--will-topic", "home/will", "--will-payload",
                                        "gone", "--will-qos", "2"}));
        // Reading the retained message first shows that the subscriber is connected and its will
        // is known. Leaving the scope then ends it without a proper disconnect, which makes the
        // will due.
        EXPECT_EQ(co_await doomed.read_line(), "shut");
    }
    EXPECT_EQ(co_await watcher.read_line(), "home/will gone qos=2 retained=0");

    EXPECT_THAT(co_await message_of(publish(broker, {"-t", "a", "-n", "-V", "mqttv31"})),
                testing::HasSubstr("unacceptable protocol version"));
}

ASYNC_TEST(Mosquitto, OurClientWorksWithItsBroker) {
    // The temporary listener finds a free port and gives it up at the end of the statement, so
    // that mosquitto can bind it.
    const SocketAddress address = unwrap(TcpListener::bind({})).address();
    ChildProcess broker({"/usr/sbin/mosquitto", "-p", std::to_string(address.port)});
    // A connection tried before this line of its log could be refused.
    while (!(co_await broker.read_line()).ends_with(" running")) {
    }

    Client client = co_await Client::connect(std::make_unique<TcpStream>(co_await connect_tcp(address)), "echo/#");
    // More than either side keeps in flight, so each needs the other's acknowledgements.
    const auto payload_of = [](int number) { return std::string(number == 7 ? 2'000'000 : number, 'x'); };
    for (int number = 0; number < 200; ++number) {
        co_await client.publisher().publish(fmt::format("echo/{}", number), payload_of(number));
    }
    for (int number = 0; number < 200; ++number) {
        const Message message = co_await client.receive();
        EXPECT_EQ(message.topic, fmt::format("echo/{}", number));
        EXPECT_TRUE(message.payload == payload_of(number)) << number;
    }
}

} // namespace
} // namespace tallowick::mqtt
