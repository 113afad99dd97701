#include "platform/mqtt/broker/outbox.hpp"

#include "platform/mqtt/encode.hpp"

namespace tallowick::mqtt {

void Outbox::reply(const Packet& packet) {
    encode(packet, encoded_.back());
}

void Outbox::deliver(Delivery delivery) {
    (delivery.retained ? retained_bytes_ : live_bytes_) += delivery.message->cost();
    backlog_.push_back(std::move(delivery));
}

void Outbox::drop_backlog() {
    backlog_.clear();
    live_bytes_ = retained_bytes_ = 0;
}

bool Outbox::overflows() const {
    const std::size_t log_size = settings_.segments * settings_.segment_size;
    // Messages are encoded only one batch ahead, so what passes this is replies that the client does not read.
    const std::size_t most_encoded = 2 * (batch_size + settings_.largest_packet);
    return (backlog_.size() > settings_.most_queued && live_bytes_ > log_size) ||
           live_bytes_ + retained_bytes_ > settings_.largest_backlog || encoded_.bytes().size() > most_encoded;
}

std::string_view Outbox::output() {
    encoded_.tidy();
    while (can_send_next() && encoded_.bytes().size() < batch_size) {
        encode_next();
    }
    return encoded_.bytes();
}

bool Outbox::can_send_next() const {
    return !backlog_.empty() && (backlog_.front().qos == Qos::at_most_once || !in_flight_.is_full());
}

void Outbox::encode_next() {
    const auto& [message, qos, retained] = backlog_.front();
    const PacketId id = qos == Qos::at_most_once ? 0 : in_flight_.add();
    encode(Publish{message->topic, message->payload, qos, id, retained}, encoded_.back());
    (retained ? retained_bytes_ : live_bytes_) -= message->cost();
    backlog_.pop_front();
}

} // namespace tallowick::mqtt
