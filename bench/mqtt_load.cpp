// Measures any MQTT broker with one publisher and one subscriber, at QoS 1 and 300 bytes a message.
// Usage: mqtt_load IP:PORT [--filters [--deep] | --chains LEVELS | --texts colliding|control]
// Prints {"messages_per_second": N, "round_trip_us": N}. A lost, repeated or reordered message fails the run.
// With --filters, 400 other clients first subscribe to 256 distinct wildcard filters each, none of which matches what
// is measured, and it prints {"round_trip_us": N} for a topic of 4 levels. With --deep too, it adds
// "deep_round_trip_us" for a topic of 260 levels, which mosquitto refuses: it takes at most 200.
// With --chains, it measures the round trip first alone, and then while 500 other clients each hold a filter of LEVELS
// levels that one topic matches along nodes of its own, and one more publishes that topic with 8 messages on their
// way. It prints {"round_trip_us": N, "control_round_trip_us": N}.
// With --texts, 40 other clients first subscribe to 256 filters of one level and 272 bytes each, and it prints
// {"round_trip_us": N} for one more such text: texts that all share one `std::hash`, or as many that do not.

#include "platform/base/number.hpp"
#include "platform/mqtt/encode.hpp"
#include "platform/mqtt/limits.hpp"
#include "platform/mqtt/packet_reader.hpp"
#include "platform/os/output.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/tcp.hpp"
#include "support/colliding_texts.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tallowick::mqtt {
namespace {

constexpr std::size_t payload_size = 300;
/// Messages published and not yet delivered: enough to keep a broker busy, too few for it to drop any.
constexpr std::uint64_t window = 100;
constexpr Duration rate_period = 3s;
constexpr std::size_t round_trips = 10'000;
constexpr Duration time_limit = 60s;

constexpr std::size_t filter_holders = 400;
constexpr std::size_t filters_each = 256;
constexpr std::string_view held_topic = "bench/rooms/7/load";
constexpr std::size_t deep_levels = 260;
constexpr std::size_t deep_round_trips = 2'000;
constexpr std::size_t text_holders = 40;

constexpr std::size_t chain_holders = 500;
/// The levels at the start of each chain that differ from client to client, enough for all of them.
constexpr std::size_t chain_choices = 9;
constexpr std::uint64_t chain_window = 8;
constexpr std::size_t chain_round_trips = 2'000;

/// Shaped like a room's filters, and each distinct. None matches the measured topics: the first two patterns differ
/// from them in their first or second level, the others in their third.
std::string held_filter(std::size_t client, std::size_t number) {
    switch (number % 4) {
    case 0:
        return fmt::format("f/{}/{}/+", client, number);
    case 1:
        return fmt::format("+/{}/{}/#", client, number);
    case 2:
        return fmt::format("bench/rooms/{}.{}/+", client, number);
    default:
        return fmt::format("+/+/{}.{}/#", client, number);
    }
}

std::string deep_topic() {
    std::string topic = "bench/deep";
    for (std::size_t level = 2; level < deep_levels; ++level) {
        topic += "/l";
    }
    return topic;
}

/// Its first levels are "+" or "a", as the bits of the client's number say, and the others "+".
std::string chain_filter(std::size_t client, std::size_t levels) {
    std::string filter;
    for (std::size_t level = 0; level < levels; ++level) {
        filter += level == 0 ? "" : "/";
        filter += level < chain_choices && (client >> level & 1) != 0 ? "a" : "+";
    }
    return filter;
}

std::string chain_topic(std::size_t levels) {
    std::string topic = "a";
    for (std::size_t level = 1; level < levels; ++level) {
        topic += "/a";
    }
    return topic;
}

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

    /// Reads and drops whatever comes, so that the broker does not cut the client off.
    Async<> drain() {
        while (co_await stream_.read_some(buffer_) > 0) {
        }
    }

    template <class Answer>
    Async<Answer> ask(Packet request) {
        add(request);
        co_await flush();
        std::optional<Answer> answer;
        while (!answer) {
            co_await read<Answer>([&](const Answer& packet) { answer = packet; });
        }
        co_return *answer;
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
    Load(TcpStream publisher, TcpStream subscriber, std::string topic)
        : publisher_(std::move(publisher)), subscriber_(std::move(subscriber)), topic_(std::move(topic)) {}

    std::uint64_t delivered() const { return delivered_; }

    Async<> connect() {
        co_await publisher_.ask<ConnAck>(Connect{});
        co_await subscriber_.ask<ConnAck>(Connect{});
        co_await subscriber_.ask<SubAck>(Subscribe{1, {{topic_, Qos::at_least_once}}});
    }

    /// Publishes until `count` messages are on their way.
    Async<> fill(std::uint64_t count) {
        for (; published_ < delivered_ + count; ++published_) {
            const auto id = static_cast<PacketId>(published_ % 65'535 + 1);
            publisher_.add(Publish{topic_, payload_of(published_), Qos::at_least_once, id});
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
    std::string topic_;
    std::array<char, payload_size> payload_{};
    std::uint64_t published_ = 0;
    std::uint64_t delivered_ = 0;
    std::uint64_t acknowledged_ = 0;
};

/// From a publication to its arrival at the subscriber, with nothing else on its way.
Async<Duration> median_round_trip(Load& load, std::size_t count) {
    std::vector<Duration> times(count);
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

using Microseconds = std::chrono::duration<double, std::micro>;

Async<> measure(SocketAddress broker) {
    Load load(co_await connect_tcp(broker), co_await connect_tcp(broker), "bench/load");
    co_await load.connect();
    const Microseconds round_trip = co_await median_round_trip(load, round_trips);
    const double rate = co_await messages_per_second(load);
    unwrap(print_line(
        fmt::format(R"({{"messages_per_second": {:.0f}, "round_trip_us": {:.1f}}})", rate, round_trip.count())));
}

/// Opens the clients that hold the filters, `filters_each` of them for each, which stay connected while the links live.
Async<std::vector<Link>> hold_filters(SocketAddress broker, const std::vector<std::string>& filters) {
    std::vector<Link> holders;
    for (std::size_t first = 0; first < filters.size(); first += filters_each) {
        Link& holder = holders.emplace_back(co_await connect_tcp(broker));
        co_await holder.ask<ConnAck>(Connect{});
        Subscribe subscribe{.id = 1, .subscriptions = {}};
        for (std::size_t number = first; number < std::min(first + filters_each, filters.size()); ++number) {
            subscribe.subscriptions.push_back({filters[number], Qos::at_least_once});
        }
        const SubAck ack = co_await holder.ask<SubAck>(subscribe);
        if (std::ranges::find(ack.granted, std::optional<Qos>()) != ack.granted.end()) {
            throw Error("the broker refused a filter");
        }
    }
    co_return holders;
}

Async<> measure_with_filters(SocketAddress broker, bool deep) {
    std::vector<std::string> filters;
    for (std::size_t client = 0; client < filter_holders; ++client) {
        for (std::size_t number = 0; number < filters_each; ++number) {
            filters.push_back(held_filter(client, number));
        }
    }
    const std::vector<Link> holders = co_await hold_filters(broker, filters);
    Load shallow(co_await connect_tcp(broker), co_await connect_tcp(broker), std::string(held_topic));
    co_await shallow.connect();
    const Microseconds round_trip = co_await median_round_trip(shallow, round_trips);
    std::string figures = fmt::format(R"("round_trip_us": {:.1f})", round_trip.count());
    if (deep) {
        Load load(co_await connect_tcp(broker), co_await connect_tcp(broker), deep_topic());
        co_await load.connect();
        const Microseconds deep_round_trip = co_await median_round_trip(load, deep_round_trips);
        figures += fmt::format(R"(, "deep_round_trip_us": {:.1f})", deep_round_trip.count());
    }
    unwrap(print_line(fmt::format("{{{}}}", figures)));
}

/// Holds a chain filter, counts itself once it is granted, and reads all that it gets, until it is cancelled.
Async<> hold_chain(SocketAddress broker, std::size_t client, std::size_t levels, std::shared_ptr<std::size_t> granted) {
    Link holder(co_await connect_tcp(broker));
    co_await holder.ask<ConnAck>(Connect{});
    const SubAck ack = co_await holder.ask<SubAck>(Subscribe{1, {{chain_filter(client, levels), Qos::at_most_once}}});
    if (ack.granted != std::vector<std::optional<Qos>>{Qos::at_most_once}) {
        throw Error("the broker refused a filter");
    }
    ++*granted;
    co_await holder.drain();
}

/// Publishes the topic that all chains match, with a few messages on their way, until it is cancelled.
Async<> publish_along_chains(SocketAddress broker, std::size_t levels) {
    Link publisher(co_await connect_tcp(broker));
    co_await publisher.ask<ConnAck>(Connect{});
    const std::string topic = chain_topic(levels);
    std::uint64_t sent = 0;
    const auto publish = [&] {
        publisher.add(Publish{topic, "x", Qos::at_least_once, static_cast<PacketId>(sent++ % 65'535 + 1)});
    };
    for (std::uint64_t count = 0; count < chain_window; ++count) {
        publish();
    }
    for (;;) {
        co_await publisher.flush();
        co_await publisher.read<PubAck>([&](const PubAck&) { publish(); });
    }
}

Async<> time_round_trips(Load& load, Microseconds& median) {
    median = co_await median_round_trip(load, chain_round_trips);
}

Async<> measure_with_chains(SocketAddress broker, std::size_t levels) {
    Load load(co_await connect_tcp(broker), co_await connect_tcp(broker), "bench/load");
    co_await load.connect();
    const Microseconds control = co_await median_round_trip(load, chain_round_trips);
    std::vector<TaskHandle> holders;
    const auto granted = std::make_shared<std::size_t>(0);
    for (std::size_t client = 0; client < chain_holders; ++client) {
        holders.push_back(spawn(hold_chain(broker, client, levels, granted)));
    }
    while (*granted < chain_holders) {
        for (const TaskHandle& holder : holders) {
            if (holder.has_ended()) {
                co_await holder.join();
            }
        }
        co_await sleep_for(10ms);
    }
    Microseconds held{};
    co_await race(time_round_trips(load, held), publish_along_chains(broker, levels));
    for (const TaskHandle& holder : holders) {
        holder.abort();
    }
    unwrap(print_line(
        fmt::format(R"({{"round_trip_us": {:.1f}, "control_round_trip_us": {:.1f}}})", held.count(), control.count())));
}

Async<> measure_with_texts(SocketAddress broker, bool colliding) {
    const std::size_t held = text_holders * filters_each;
    std::vector<std::string> texts = colliding ? test::colliding_texts(held + 1) : test::control_texts(held + 1);
    // Subscribed to first, so that a table that keeps its colliding texts in one list has to walk past all the others.
    Load load(co_await connect_tcp(broker), co_await connect_tcp(broker), texts.front());
    co_await load.connect();
    texts.erase(texts.begin());
    const std::vector<Link> holders = co_await hold_filters(broker, texts);
    const Microseconds round_trip = co_await median_round_trip(load, round_trips);
    unwrap(print_line(fmt::format(R"({{"round_trip_us": {:.1f}}})", round_trip.count())));
}

} // namespace
} // namespace tallowick::mqtt

int main(int argc, char** argv) {
    using namespace tallowick;
    try {
        const std::vector<std::string_view> options(argv + std::min(argc, 2), argv + argc);
        const bool holds_filters = !options.empty() && options[0] == "--filters";
        const bool deep = holds_filters && options.size() == 2 && options[1] == "--deep";
        const bool holds_chains = options.size() == 2 && options[0] == "--chains";
        const Result<std::size_t> levels = holds_chains ? parse_unsigned<std::size_t>(options[1]) : 0;
        const bool holds_texts =
            options.size() == 2 && options[0] == "--texts" && (options[1] == "colliding" || options[1] == "control");
        const bool is_valid =
            holds_chains ? levels.value_or(0) > 0 : holds_texts || options.size() == std::size_t{holds_filters} + deep;
        if (argc < 2 || !is_valid) {
            throw Error("usage: mqtt_load IP:PORT [--filters [--deep] | --chains LEVELS | --texts colliding|control]");
        }
        const SocketAddress broker = unwrap(parse_socket_address(argv[1]));
        Runtime(1).block_on(
            with_deadline(mqtt::time_limit, holds_chains  ? mqtt::measure_with_chains(broker, *levels)
                                            : holds_texts ? mqtt::measure_with_texts(broker, options[1] == "colliding")
                                            : holds_filters ? mqtt::measure_with_filters(broker, deep)
                                                            : mqtt::measure(broker)));
        return 0;
    } catch (const Error& error) {
        print_diagnostic(error_report(error));
        return 1;
    }
}
