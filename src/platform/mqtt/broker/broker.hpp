#pragma once

#include "platform/mqtt/broker/outbox.hpp"
#include "platform/mqtt/broker/retained_store.hpp"
#include "platform/mqtt/broker/subscriptions.hpp"
#include "platform/mqtt/packet_reader.hpp"

#include <deque>
#include <map>
#include <optional>
#include <unordered_map>

namespace tallowick::mqtt {

/// An MQTT 3.1.1 broker without I/O or a clock. A session lasts as long as its connection, and a fault ends only the
/// session that made it.
///
/// Its driver tells it what happened (`open`, `receive`, `close`, `expire`), and then serves each session that
/// `next_due` names: it writes the `output`, and closes the session if it `has_ended`.
class Broker {
public:
    explicit Broker(const BrokerSettings& settings);
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    /// Nothing when the broker is full. Connections that have not sent a CONNECT give way, the oldest first.
    std::optional<SessionId> open(Instant now);
    void receive(SessionId id, std::string_view bytes, Instant now);
    /// The connection is gone, and `id` means nothing from here on.
    void close(SessionId id);
    /// Ends the sessions that have been silent for too long. Tells when the next one may be.
    Instant expire(Instant now);

    std::optional<SessionId> next_due();
    std::string_view output(SessionId id) { return sessions_.at(id).outbox.output(); }
    void sent(SessionId id, std::size_t count) { sessions_.at(id).outbox.sent(count); }
    bool has_ended(SessionId id) const { return sessions_.at(id).stage == Stage::ended; }

private:
    enum class Stage { awaiting_connect, connected, ended };

    struct Session {
        SessionId id;
        PacketReader reader;
        Outbox outbox;
        Instant deadline;
        /// How long it may stay silent once connected; zero for ever.
        Duration patience{};
        Stage stage = Stage::awaiting_connect;
        bool is_due = false;
        std::string client_id;
        SharedMessage will;
        /// The packet partly received and the will, until the session ends.
        HeldBytes held;
        /// Whether a packet came in whole since the last cut, so that the one being received began after it.
        bool has_read_whole = true;
        /// By identifier: the messages of QoS 2 that were passed on and whose PUBREL has not come.
        std::vector<bool> unreleased;
    };

    void greet(Session& session, const Packet& first);
    void refuse(Session& session, ConnectCode code);

    void handle(Session& session, const Publish& publish);
    void handle(Session& session, const Subscribe& subscribe);
    void handle(Session& session, const Unsubscribe& unsubscribe);
    void handle(Session& session, const PubAck& ack);
    void handle(Session& session, const PubRec& ack);
    void handle(Session& session, const PubRel& release);
    void handle(Session& session, const PubComp& ack);
    void handle(Session& session, const PingReq&);
    void handle(Session& session, const Disconnect&);
    void handle(Session& session, const auto& out_of_place);

    void route(const SharedMessage& message);
    void count_held(Session& session);
    std::size_t take_held_on(Session& session);
    void make_room(std::size_t coming);
    void deliver(Session& session, Delivery delivery);
    void mark_due(Session& session);
    void end(Session& session);
    void release(Session& session);

    BrokerSettings settings_;
    /// Ahead of the sessions, which let go of what they hold into it when they go.
    Holdings holdings_;
    Subscriptions subscriptions_{settings_};
    RetainedStore retained_{settings_};
    std::map<SessionId, Session> sessions_;
    std::unordered_map<std::string, SessionId> by_client_id_;
    std::deque<SessionId> due_;
    std::uint64_t opened_ = 0;
};

} // namespace tallowick::mqtt
