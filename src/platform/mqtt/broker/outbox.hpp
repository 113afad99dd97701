#pragma once

#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/broker/stored_message.hpp"
#include "platform/mqtt/byte_queue.hpp"
#include "platform/mqtt/in_flight.hpp"

#include <deque>

namespace tallowick::mqtt {

struct Delivery {
    SharedMessage message;
    Qos qos;
    /// From the store of retained messages, for a new subscription.
    bool retained = false;
};

/// Everything on its way to one client. Messages wait in order until the connection and the window have room; replies
/// pass them. Nothing is kept once it is sent, since no session outlives its connection.
class Outbox {
public:
    explicit Outbox(const BrokerSettings& settings) : settings_(settings), in_flight_(settings.most_in_flight) {}

    void reply(const Packet& packet);
    void deliver(Delivery delivery);
    /// Frees the message's place in the window.
    void acknowledge(PacketId id) { in_flight_.remove(id); }
    /// Drops the waiting messages, but not the replies.
    void drop_backlog();

    /// The client has fallen further behind than the settings allow.
    bool overflows() const;

    /// The bytes to write next. Good until the outbox is used again.
    std::string_view output();
    void sent(std::size_t count) { encoded_.take(count); }

private:
    bool can_send_next() const;
    void encode_next();

    const BrokerSettings& settings_;
    ByteQueue encoded_;
    InFlight in_flight_;
    std::deque<Delivery> backlog_;
    std::size_t live_bytes_ = 0;
    /// Counted apart: the whole store may fall due at once, through no slowness of the client.
    std::size_t retained_bytes_ = 0;
};

} // namespace tallowick::mqtt
