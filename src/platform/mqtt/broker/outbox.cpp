/*
 * Feeds one client in two stages: messages wait in a backlog, and `output` encodes them into the
 * output queue as the connection asks for bytes and the window has room. A message above QoS 0
 * holds its place in the window from then until `acknowledge` completes it. The caller writes what
 * `output` gives and reports the count to `sent`. After `cut`, `let_go` empties the backlog
 * instead.
 */
#include "platform/mqtt/broker/outbox.hpp"

#include <utility>

namespace tallowick::mqtt {
namespace {

/// Smaller payloads are copied into the batch, so that many small messages go out in one write.
constexpr std::size_t copied_payload_limit = 4 * 1024;

} // namespace

void Outbox::deliver(Delivery delivery) {
    (delivery.retained ? retained_bytes_ : live_bytes_) += delivery.message->cost() + hold_cost;
    backlog_.push_back({HeldMessage(std::move(delivery.message), *account_), delivery.qos, delivery.retained});
}

bool Outbox::acknowledge(PacketType type, PacketId id) {
    const auto entry = awaited_.find(id);
    if (entry == awaited_.end()) {
        return true;
    }
    Awaited& awaited = entry->second;
    if (type == PacketType::pubrec && awaited != Awaited::puback) {
        // A repeated PUBREC is answered with PUBREL again.
        awaited = Awaited::pubcomp;
        return true;
    }
    // QoS 2 takes two steps: PUBREC only moves the entry on to `pubcomp`, and PUBCOMP then frees
    // the place. A PUBCOMP while PUBREC is still awaited gives false and changes nothing.
    const bool completes = (type == PacketType::puback && awaited == Awaited::puback) ||
                           (type == PacketType::pubcomp && awaited == Awaited::pubcomp);
    if (completes) {
        awaited_.erase(entry);
        in_flight_.remove(id);
    }
    return completes;
}

void Outbox::cut() {
    // A second call does nothing, so the waiting bytes are reported as leaving once. `let_go` then
    // reports each message as it goes.
    if (!std::exchange(is_cut_, true)) {
        output_.drop_payloads();
        account_->leaving(live_bytes_ + retained_bytes_);
    }
}

bool Outbox::let_go(std::size_t& steps) {
    for (; !backlog_.empty() && steps > 0; --steps) {
        const Waiting& next = backlog_.front();
        const std::size_t bytes = next.message->cost() + hold_cost;
        (next.retained ? retained_bytes_ : live_bytes_) -= bytes;
        account_->left(bytes);
        backlog_.pop_front();
    }
    return backlog_.empty();
}

bool Outbox::overflows() const {
    const std::size_t log_size = settings_.segments * settings_.segment_size;
    // Messages are encoded only one batch ahead, so what passes this is replies that the client does not read.
    const std::size_t most_encoded = 2 * batch_size + copied_payload_limit;
    // A long backlog alone is no overflow: its live messages must also outweigh the log, so many
    // tiny ones may wait.
    return (backlog_.size() > settings_.most_queued && live_bytes_ > log_size) ||
           live_bytes_ + retained_bytes_ > settings_.largest_backlog || output_.encoded() > most_encoded;
}

bool Outbox::take_has_emptied() {
    return std::exchange(has_emptied_, is_empty());
}

std::string_view Outbox::output() {
    while (can_send_next() && output_.encoded() + output_.payloads() < batch_size) {
        encode_next();
    }
    return output_.front();
}

void Outbox::sent(std::size_t count) {
    output_.take(count);
    has_emptied_ = has_emptied_ || is_empty();
}

bool Outbox::can_send_next() const {
    // When the front message needs a place in a full window, the QoS 0 messages behind it wait
    // too, which keeps the order.
    return !is_cut_ && !backlog_.empty() && (backlog_.front().qos == Qos::at_most_once || !in_flight_.is_full());
}

void Outbox::encode_next() {
    Waiting next = std::move(backlog_.front());
    backlog_.pop_front();
    const StoredMessage& message = *next.message;
    (next.retained ? retained_bytes_ : live_bytes_) -= message.cost() + hold_cost;
    const PacketId id = next.qos == Qos::at_most_once ? 0 : in_flight_.add();
    if (id != 0) {
        awaited_[id] = next.qos == Qos::at_least_once ? Awaited::puback : Awaited::pubrec;
    }
    const Publish publish{message.topic, message.payload, next.qos, id, next.retained};
    // A payload of 4,096 bytes is still copied; one of 4,097 stays in its message, whose hold
    // passes to the queue.
    if (message.payload.size() <= copied_payload_limit) {
        output_.add(publish);
    } else {
        output_.add(publish, std::move(next.message));
    }
}

} // namespace tallowick::mqtt
