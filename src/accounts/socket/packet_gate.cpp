/*
 * Holds a client to a fixed course: a CONNECT, then at most one SUBSCRIBE, then PUBLISH packets
 * that fit the role which the subscription gave it. A packet is encoded into the outbox only after
 * its checks have passed, so a refused one adds nothing. Rights to a ticket are read from the
 * pending table at each use and not remembered, so a claim takes effect on the next packet.
 */
#include "accounts/socket/packet_gate.hpp"

#include "accounts/error_codes.hpp"
#include "mqtt/room_topic.hpp"
#include "platform/base/text.hpp"
#include "platform/crypto/random.hpp"
#include "platform/mqtt/encode.hpp"
#include "platform/mqtt/limits.hpp"
#include "records/characters.hpp"

namespace tallowick {
namespace {

constexpr std::uint16_t keep_alive_seconds = 30;
/// A nonce, one byte and a tag.
constexpr std::size_t min_sealed_size = 41;

// Nothing of the client's CONNECT is forwarded, so a will, credentials or a lasting session, which
// would be lost, are refused here. An absent user or password counts the same as an empty one.
bool is_plain_connect(const mqtt::Packet& packet) {
    const auto* connect = std::get_if<mqtt::Connect>(&packet);
    return connect && connect->clean_session && !connect->will && connect->user.value_or("").empty() &&
           connect->password.value_or("").empty();
}

// PUBACK has to pass because the subscription is at QoS 1, where the client acknowledges what it
// receives. A second CONNECT is not among these and is denied.
bool is_housekeeping(const mqtt::Packet& packet) {
    return std::holds_alternative<mqtt::PubAck>(packet) || std::holds_alternative<mqtt::PingReq>(packet) ||
           std::holds_alternative<mqtt::Disconnect>(packet);
}

Async<bool> is_own_worker(const SocketContext& context, std::string_view instance) {
    const auto db = co_await context.state.store->lock();
    const auto row =
        co_await db->query_optional("SELECT id FROM tw_online WHERE room_id=$1 AND instance=$2 AND session_id=$3",
                                    context.room, instance, context.session);
    co_return row.has_value();
}

/// The instance that the ticket is for, if this session was issued it and it is not claimed yet.
std::optional<std::string> requested_of(const SocketContext& context, std::string_view ticket) {
    const std::optional<PendingJob> job = context.state.pending->read(ticket);
    // A job_key that is still there marks the ticket as unclaimed. claimed_for tests for the
    // opposite, so one state of a ticket never satisfies both.
    const bool open = job && job->room == context.room && job->requester == context.session && !job->job_key.empty();
    return open ? std::optional(job->instance) : std::nullopt;
}

/// The instance that the ticket is for, if this session has claimed it.
std::optional<std::string> claimed_for(const SocketContext& context, std::string_view ticket) {
    const std::optional<PendingJob> job = context.state.pending->read(ticket);
    const bool held = job && job->room == context.room && job->agent_session == context.session && job->job_key.empty();
    return held ? std::optional(job->instance) : std::nullopt;
}

} // namespace

Async<> PacketGate::pass(const mqtt::Packet& packet, std::string& outbox) {
    if (!connected_) {
        require(is_plain_connect(packet), codes::denied);
        connected_ = true;
        // A client that chose its own identifier could take over another's connection at the broker.
        const std::string client_id = random_hex128();
        // MQTT lets a broker drop a client after one and a half times the keep-alive, here 45
        // seconds of silence, whatever interval the client asked for.
        mqtt::encode(mqtt::Connect{.client_id = client_id, .keep_alive = keep_alive_seconds}, outbox);
        co_return;
    }

    if (const auto* subscribe = std::get_if<mqtt::Subscribe>(&packet)) {
        co_await check_subscribe(*subscribe);
    } else if (const auto* publish = std::get_if<mqtt::Publish>(&packet)) {
        co_await check_publish(*publish);
    } else {
        require(is_housekeeping(packet), codes::denied);
    }
    mqtt::encode(packet, outbox);
}

PacketGate::Topic PacketGate::read_topic(std::string_view topic) const {
    const std::string prefix = room_prefix(context_.room);
    require(topic.starts_with(prefix), codes::denied);
    // Without a slash the pair is empty, and the empty id is refused below. The id check also
    // keeps out the wildcards + and #. The kind is not checked here, so callers must compare it
    // with "task" or "result".
    const auto [kind, id] = split_first(topic.substr(prefix.size()), '/').value_or(TextPair());
    require(is_hex128(id), codes::denied);
    return {std::string(kind), std::string(id)};
}

Async<> PacketGate::check_subscribe(const mqtt::Subscribe& subscribe) {
    // One filter in one SUBSCRIBE for the life of the socket, so a client cannot change its role
    // or hold both.
    require(!subscription_ && subscribe.subscriptions.size() == 1, codes::denied);
    const auto [filter, qos] = subscribe.subscriptions.front();
    require(qos == mqtt::Qos::at_least_once, codes::denied);

    Topic topic = read_topic(filter);
    if (topic.kind == "task") {
        require(co_await is_own_worker(context_, topic.id), codes::denied);
    } else {
        require(topic.kind == "result" && requested_of(context_, topic.id), codes::denied);
    }
    subscription_ = std::move(topic);
}

Async<> PacketGate::check_publish(const mqtt::Publish& publish) const {
    require(subscription_ && publish.qos == mqtt::Qos::at_least_once && !publish.retain, codes::denied);
    require(publish.payload.size() >= min_sealed_size && mqtt::encoded_size(publish) <= mqtt::packet_limit,
            codes::denied);

    const Topic topic = read_topic(publish.topic);
    if (subscription_->kind == "result") {
        const std::string& ticket = subscription_->id;
        require(topic.kind == "task" && requested_of(context_, ticket) == topic.id, codes::denied);
        require(publish.payload.starts_with(ticket), codes::denied);
    } else {
        // The roles are mirrored here: the topic names the ticket and the subscription the
        // instance, and the claimed job must be for that same instance.
        require(topic.kind == "result" && claimed_for(context_, topic.id) == subscription_->id, codes::denied);
    }
    // The pending table says nothing of membership, so that is checked again for each publish.
    // Only a failure matters, and the id is dropped.
    co_await authenticate_socket(context_);
}

} // namespace tallowick
