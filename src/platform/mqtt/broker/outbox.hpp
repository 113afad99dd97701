#pragma once

#include "platform/mqtt/broker/holdings.hpp"
#include "platform/mqtt/broker/output_queue.hpp"
#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/in_flight.hpp"

#include <deque>
#include <map>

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
    Outbox(const BrokerSettings& settings, Holdings& account)
        : settings_(settings), account_(&account), in_flight_(settings.most_in_flight) {}

    void reply(const Packet& packet) { output_.add(packet); }
    void deliver(Delivery delivery);
    /// Frees the message's place in the window once the acknowledgement completes it. False when the acknowledgement
    /// does not fit the message that it names; one that names none is passed over.
    bool acknowledge(PacketType type, PacketId id);
    /// Sends no more messages, and drops those on their way, but not the replies ahead of them. The waiting messages
    /// count no more against the bound on all that is held, and go in the steps of `let_go`: a client cut off with
    /// many of them holds nobody up, however many are cut off at once.
    void cut();
    /// Drops waiting messages of an outbox that was cut until `steps` are taken, one each. Tells whether none is left.
    bool let_go(std::size_t& steps);

    /// The client has fallen further behind than the settings allow.
    bool overflows() const;
    /// The bytes of the messages that wait for this client or are being sent to it, each counted in full with its
    /// entry.
    std::size_t backlog_bytes() const { return live_bytes_ + retained_bytes_ + output_.messages_cost(); }
    /// Whether everything was handed to the connection at some time since the last call.
    bool take_has_emptied();

    /// The bytes to write next. Good until the outbox is used again.
    std::string_view output();
    void sent(std::size_t count);

private:
    struct Waiting {
        HeldMessage message;
        Qos qos;
        bool retained;
    };

    /// What a message in flight waits for.
    enum class Awaited { puback, pubrec, pubcomp };

    bool is_empty() const { return backlog_.empty() && output_.empty(); }
    bool can_send_next() const;
    void encode_next();

    const BrokerSettings& settings_;
    Holdings* account_;
    OutputQueue output_;
    InFlight in_flight_;
    std::map<PacketId, Awaited> awaited_;
    std::deque<Waiting> backlog_;
    std::size_t live_bytes_ = 0;
    /// Counted apart: the whole store may fall due at once, through no slowness of the client.
    std::size_t retained_bytes_ = 0;
    bool has_emptied_ = true;
    bool is_cut_ = false;
};

} // namespace tallowick::mqtt
