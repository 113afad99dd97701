/*
 * Runs one client connection as three loops side by side: one reads packets, one writes them, one
 * pings. Publishers on any thread put messages into a locked outbox, while acknowledgements, pings
 * and the opening packets gather in a separate buffer that goes out first. Arriving messages pass
 * through a bounded inbox to the receiver. The first failure is stored and pushed to whoever waits
 * for the subscription or a message, and later publications fail with it.
 */
#include "platform/mqtt/client_connection.hpp"

#include "platform/crypto/random.hpp"
#include "platform/mqtt/encode.hpp"
#include "platform/mqtt/limits.hpp"
#include "platform/mqtt/packet_reader.hpp"
#include "platform/mqtt/topic.hpp"

#include <array>
#include <utility>

namespace tallowick::mqtt {
namespace {

/// Reading pauses while this many messages wait for the receiver; the broker holds the rest.
constexpr std::size_t inbox_size = 16;

// The default identifier serves for measuring only: an identifier takes two bytes whatever its
// value.
Publish publication_of(const Message& message, PacketId id = 1) {
    return {.topic = message.topic, .payload = message.payload, .qos = Qos::at_least_once, .id = id};
}

Result<> check_accepted(ConnectCode code) {
    static constexpr std::array reasons{"unsupported version", "identifier rejected", "server unavailable",
                                        "bad user name or password", "not authorized"};
    if (code != ConnectCode::accepted) {
        // Refusal codes start at 1, so code 2 picks `reasons[1]`, "identifier rejected".
        return fail("the MQTT broker refused the connection: {}", reasons[std::to_underlying(code) - 1]);
    }
    return {};
}

} // namespace

ClientConnection::ClientConnection(std::string_view filter, const ClientOptions& options)
    : outbox_room_(options.most_queued), inbox_room_(inbox_size), ping_interval_(options.keep_alive),
      in_flight_(options.most_in_flight), subscribe_id_(in_flight_.add()) {
    // The subscription need not wait for the CONNACK, which saves every job a round trip.
    const auto seconds = static_cast<std::uint16_t>(std::chrono::ceil<std::chrono::seconds>(ping_interval_).count());
    // Rounded up, since a 500 ms interval cut down to 0 would switch the broker's keep-alive check
    // off.
    encode(Connect{.client_id = random_hex128(), .keep_alive = seconds}, urgent_);
    // The subscription's identifier comes from the same pool as those of publications, so it fills
    // one in-flight place until the SUBACK.
    encode(Subscribe{*subscribe_id_, {{filter, Qos::at_least_once}}}, urgent_);
}

Async<> ClientConnection::run(std::unique_ptr<Stream> stream) {
    co_await run_both(run_both(write_packets(*stream), read_packets(*stream)), keep_alive());
}

void ClientConnection::end(const Error& reason) {
    const std::scoped_lock lock(mutex_);
    // A later reason, such as the client's destructor gives after a lost connection, changes
    // nothing.
    if (!failure_) {
        failure_ = reason;
        // The places that this frees let the waiting publishers through, one after another, to hear of the failure.
        outbox_.clear();
        subscription_.push(fail(reason));
        inbox_.push(fail(reason));
    }
}

Async<> ClientConnection::subscribed() {
    unwrap(co_await subscription_.pop());
}

Async<Message> ClientConnection::receive() {
    Result<Queued> next = co_await inbox_.pop();
    if (!next) {
        // Put back so that each further call fails too, rather than waiting for ever.
        inbox_.push(fail(next.error()));
    }
    co_return unwrap(std::move(next)).message;
}

Async<> ClientConnection::publish(Message message) {
    if (!is_topic(message.topic)) {
        throw Error("invalid MQTT topic");
    }
    if (const std::size_t size = encoded_size(publication_of(message)); size > packet_limit) {
        throw Error(fmt::format("MQTT packet of {} bytes is too large", size));
    }
    // Waits before locking, as a suspended coroutine must not hold the mutex. The connection may
    // end during the wait, so the failure is checked only afterwards.
    Permit place = co_await outbox_room_.acquire();
    const std::scoped_lock lock(mutex_);
    if (failure_) {
        throw Error(*failure_);
    }
    outbox_.push_back({std::move(message), std::move(place)});
    output_ready_.wake();
}

Async<> ClientConnection::read_packets(Stream& stream) {
    PacketReader reader(packet_limit);
    std::array<char, batch_size> buffer;
    while (const std::size_t count = co_await stream.read_some(buffer)) {
        heard_since_ping_ = true;
        reader.append({buffer.data(), count});
        while (const std::optional<Packet> packet = unwrap(reader.next())) {
            // A publication at QoS 2 goes to `handle`, which fails it as unexpected.
            if (const auto* publish = std::get_if<Publish>(&*packet); publish && publish->qos != Qos::exactly_once) {
                co_await accept(*publish);
            } else {
                unwrap(handle(*packet));
            }
        }
    }
    throw Error("the MQTT broker closed the connection");
}

Async<> ClientConnection::write_packets(Stream& stream) {
    for (;;) {
        if (const std::string output = take_output(); output.empty()) {
            co_await output_ready_.wait();
        } else {
            co_await stream.write(output);
        }
    }
}

// Each round clears the flag. At 10 s intervals, bytes heard at 3 s satisfy the check at 10 s, but
// silence from then on fails the one at 20 s.
Async<> ClientConnection::keep_alive() {
    for (;;) {
        co_await sleep_for(ping_interval_);
        // Silence proves nothing while nobody is reading.
        if (!std::exchange(heard_since_ping_, false) && !waiting_for_receiver_) {
            throw Error("the MQTT broker stopped answering");
        }
        send(PingReq{});
    }
}

Async<> ClientConnection::accept(Publish publish) {
    waiting_for_receiver_ = true;
    Permit place = co_await inbox_room_.acquire();
    waiting_for_receiver_ = false;
    // Nothing was read during the wait, and a ping round may have cleared the flag. Without this,
    // a check soon after would take the broker for lost.
    heard_since_ping_ = true;
    inbox_.push(Queued{{std::string(publish.topic), std::string(publish.payload), publish.retain}, std::move(place)});
    if (publish.qos == Qos::at_least_once) {
        send(PubAck{publish.id});
    }
}

Result<> ClientConnection::handle(const Packet& packet) {
    if (const auto* ack = std::get_if<ConnAck>(&packet)) {
        return check_accepted(ack->code);
    }
    // Once granted, `subscribe_id_` is empty, so a second SUBACK falls through to the failure
    // below, as does one with another identifier.
    if (const auto* ack = std::get_if<SubAck>(&packet); ack && ack->id == subscribe_id_) {
        if (!ack->granted.front()) {
            return fail("the MQTT broker refused the subscription");
        }
        in_flight_.remove(*std::exchange(subscribe_id_, std::nullopt));
        subscription_.push({});
    } else if (const auto* ack = std::get_if<PubAck>(&packet)) {
        in_flight_.remove(ack->id);
        // The freed in-flight place may let a waiting publication out.
        output_ready_.wake();
    } else if (!std::holds_alternative<PingResp>(packet)) {
        return fail("the MQTT broker sent an unexpected packet");
    }
    return {};
}

void ClientConnection::send(const Packet& packet) {
    encode(packet, urgent_);
    output_ready_.wake();
}

// Only the outbox and the failure need the lock: `urgent_` and `in_flight_` belong to the
// connection's own task.
std::string ClientConnection::take_output() {
    std::string output = std::exchange(urgent_, {});
    const std::scoped_lock lock(mutex_);
    while (!outbox_.empty() && !in_flight_.is_full()) {
        const Message& message = outbox_.front().message;
        // A large packet goes alone: over a WebSocket each write is one message, and the hub bounds those too.
        if (!output.empty() && output.size() + encoded_size(publication_of(message)) > batch_size) {
            break;
        }
        // The identifier stays taken until its PUBACK arrives. Encoding must precede `pop_front`,
        // which destroys the message and frees its place for a waiting publisher.
        encode(publication_of(message, in_flight_.add()), output);
        outbox_.pop_front();
    }
    return output;
}

} // namespace tallowick::mqtt
