// Measures any MQTT broker with one publisher and one subscriber, at QoS 1 and 300 bytes a message.
// Usage: mqtt_load IP:PORT
// Prints {"messages_per_second": N, "round_trip_us": N}. A lost, repeated or reordered message fails the run.

#include "platform/mqtt/encode.hpp"
#include "platform/mqtt/limits.hpp"
#include "platform/mqtt/packet_reader.hpp"
#include "platform/os/output.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/tcp.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace tallowick::mqtt {
namespace {

constexpr std::string_view topic = "bench/load";
constexpr std::size_t payload_size = 300;
/// Messages published and not yet delivered: enough to keep a broker busy, too few for it to drop any.
constexpr std::uint64_t window = 100;
constexpr Duration rate_period = 3s;
constexpr std::size_t round_trips = 10'000;
constexpr Duration time_limit = 60s;

class Link {
public:
    explicit Link(TcpStream stream) : stream_(std::move(stream)) {}

    void add(const Packet& packet) { encode(packet, output_); }

    Async<> flush() {
        co_await stream_.write(output_);
        output_.clear();
    }

    /// Reads once, and calls `on_packet` for each packet that is now whole. All must be of type `T`.
    template <class T>
    Async<> read(auto on_packet) {
        const std::size_t count = co_await stream_.read_some(buffer_);
        if (count == 0) {
            throw Error("the broker closed the connection");
        }
        reader_.append({buffer_.data(), count});
        while (const std::optional<Packet> packet = unwrap(reader_.next())) {
            if (!std::holds_alternative<T>(*packet)) {
                throw Error("the broker sent an unexpected packet");
            }
            on_packet(std::get<T>(*packet));
        }
    }

    template <class Answer>
    Async<> ask(Packet request) {
        add(request);
        co_await flush();
        bool answered = false;
        while (!answered) {
            co_await read<Answer>([&](const Answer&) { answered = true; });
        }
    }

private:
    TcpStream stream_;
    PacketReader reader_{packet_limit};
    std::vector<char> buffer_ = std::vector<char>(batch_size);
    std::string output_;
};

/// Numbered messages on their way from one connection to the other.
class Load {
public:
    Load(TcpStream publisher, TcpStream subscriber)
        : publisher_(std::move(publisher)), subscriber_(std::move(subscriber)) {}

    std::uint64_t delivered() const { return delivered_; }

    Async<> connect() {
        co_await publisher_.ask<ConnAck>(Connect{});
        co_await subscriber_.ask<ConnAck>(Connect{});
        co_await subscriber_.ask<SubAck>(Subscribe{1, {{topic, Qos::at_least_once}}});
    }

    /// Publishes until `count` messages are on their way.
    Async<> fill(std::uint64_t count) {
        for (; published_ < delivered_ + count; ++published_) {
            const auto id = static_cast<PacketId>(published_ % 65'535 + 1);
            publisher_.add(Publish{topic, payload_of(published_), Qos::at_least_once, id});
        }
        return publisher_.flush();
    }

    /// Waits for at least one message.
    Async<> take_deliveries() {
        for (const std::uint64_t before = delivered_; delivered_ == before;) {
            co_await subscriber_.read<Publish>([this](const Publish& message) {
                if (message.qos != Qos::at_least_once || message.payload != payload_of(delivered_++)) {
                    throw Error("a message was lost, repeated or changed");
                }
                subscriber_.add(PubAck{message.id});
            });
        }
    }

    /// Completes both exchanges of every message that was delivered.
    Async<> settle() {
        co_await subscriber_.flush();
        while (acknowledged_ < delivered_) {
            co_await publisher_.read<PubAck>([this](const PubAck&) { ++acknowledged_; });
        }
    }

private:
    std::string_view payload_of(std::uint64_t number) {
        std::memcpy(payload_.data(), &number, sizeof number);
        return {payload_.data(), payload_.size()};
    }

    Link publisher_;
    Link subscriber_;
    std::array<char, payload_size> payload_{};
    std::uint64_t published_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t acknowledged_ = 0;
};

/// From a publication to its arrival at the subscriber, with nothing else on its way.
Async<Duration> median_round_trip(Load& load) {
    std::vector<Duration> times(round_trips);
    for (Duration& time : times) {
        const Instant start = Clock::now();
        co_await load.fill(1);
        co_await load.take_deliveries();
        time = Clock::now() - start;
        co_await load.settle();
    }
    std::ranges::sort(times);
    co_return times[times.size() / 2];
}

Async<double> messages_per_second(Load& load) {
    const Instant start = Clock::now();
    const std::uint64_t before = load.delivered();
    while (Clock::now() < start + rate_period) {
        co_await load.fill(window);
        co_await load.take_deliveries();
        co_await load.settle();
    }
    co_return static_cast<double>(load.delivered() - before) /
        std::chrono::duration<double>(Clock::now() - start).count();
}

Async<> measure(SocketAddress broker) {
    Load load(co_await connect_tcp(broker), co_await connect_tcp(broker));
    co_await load.connect();
    const std::chrono::duration<double, std::micro> round_trip = co_await median_round_trip(load);
    const double rate = co_await messages_per_second(load);
    unwrap(print_line(
        fmt::format(R"({{"messages_per_second": {:.0f}, "round_trip_us": {:.1f}}})", rate, round_trip.count())));
}

} // namespace
} // namespace tallowick::mqtt

int main(int argc, char** argv) {
    using namespace tallowick;
    try {
        if (argc != 2) {
            throw Error("usage: mqtt_load IP:PORT");
        }
        Runtime(1).block_on(with_deadline(mqtt::time_limit, mqtt::measure(unwrap(parse_socket_address(argv[1])))));
        return 0;
    } catch (const Error& error) {
        print_diagnostic(error_report(error));
        return 1;
    }
}
