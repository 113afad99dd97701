#pragma once

#include "platform/crypto/keyed_hash.hpp"
#include "platform/mqtt/broker/outbox.hpp"
#include "platform/mqtt/broker/retained_store.hpp"
#include "platform/mqtt/broker/subscriptions.hpp"
#include "platform/mqtt/broker/topic_levels.hpp"
#include "platform/mqtt/packet_reader.hpp"

#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>

namespace tallowick::mqtt {

/// An MQTT 3.1.1 broker without I/O or a clock. A session lasts as long as its connection, and a fault ends only the
/// session that made it.
///
/// Its driver tells it what happened (`open`, `receive`, `close`, `expire`), and then serves each session that
/// `next_due` names: it writes the `output`, and closes the session if it `has_ended`. While it `has_work`, the driver
/// lets it `work` between other events.
class Broker {
public:
    explicit Broker(const BrokerSettings& settings);
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    /// Nothing when the broker is full. Connections that have not sent a CONNECT give way, the oldest first.
    std::optional<SessionId> open(Instant now);
    /// Handles what the bytes complete, or as much of it as a first turn allows.
    void receive(SessionId id, std::string_view bytes, Instant now);
    /// The session has sent packets that wait for its next turn of `work`. Its driver reads nothing more from it till
    /// then.
    bool has_unread(SessionId id) const;
    /// Takes the next turn of those packets at once.
    void read_on(SessionId id, Instant now);
    /// The connection is gone, and `id` means nothing from here on. What the session leaves behind, such as its will
    /// and its filters, is dealt with in its turns of `work`, and it counts against the connections until then.
    void close(SessionId id);
    /// Ends the sessions that have been silent for too long. Tells when the next one may be.
    Instant expire(Instant now);

    std::optional<SessionId> next_due();
    std::string_view output(SessionId id) { return sessions_.at(id).outbox.output(); }
    void sent(SessionId id, std::size_t count);
    bool has_ended(SessionId id) const { return sessions_.at(id).stage == Stage::ended; }

    /// Packets beyond a first turn, searches for the retained messages of new subscriptions, or what closed sessions
    /// leave behind wait, and may go on now.
    bool has_work() const { return !working_.empty(); }
    /// Goes on with the work of the session whose turn it is, for a turn, and tells whose it was.
    SessionId work(Instant now);

private:
    /// A client may stay silent for one and a half times its keep-alive.
    static constexpr Duration patience_per_second = 1500ms;
    /// A filter's text is hashed, compared and copied as it is taken, so so many of its bytes are a step too, beside
    /// each of its levels: measured, they take about as long as a level does.
    static constexpr std::size_t filter_bytes_per_step = 16;
    static std::size_t steps_of(std::string_view filter) {
        return level_count(filter) + filter.size() / filter_bytes_per_step;
    }

    enum class Stage { awaiting_connect, connected, ended };

    /// Entries of a session's SUBSCRIBEs whose retained messages are still to be found for it: one, or a run of them in
    /// a row that name one filter at one QoS while no message was kept, each of which gets all the messages again.
    struct PendingSearch {
        RetainedSearch search;
        Qos qos;
        /// The entries of the run whose searches are under way or still to be made.
        std::size_t count = 1;

        /// Starts the search again for the next entry of the run. False when there is none.
        bool start_again();
        std::size_t bytes() const { return sizeof(PendingSearch) + search.bytes(); }
    };

    /// Whether a session's searches wait in line to go on, or for its client to take what they found.
    enum class SearchTurn { none, queued, waiting };

    /// A message on its way to the subscribers that its match finds.
    struct PendingRoute {
        PendingRoute(SharedMessage message, Subscriptions& subscriptions)
            : message(std::move(message)), match(subscriptions.match(this->message->topic)) {}
        SharedMessage message;
        FilterMatch match;
        std::vector<Subscriber> found;

        std::size_t bytes() const { return message->cost() + match.bytes() + found.capacity() * sizeof(Subscriber); }
    };

    /// A SUBSCRIBE or an UNSUBSCRIBE whose filters are taken in the turns of its session, each whole, and whose
    /// acknowledgement goes once all of them are.
    struct PendingFilters {
        PendingFilters(const Subscribe& subscribe, std::size_t most_filters);
        explicit PendingFilters(const Unsubscribe& unsubscribe);
        PacketType type;
        PacketId id;
        /// One after another, so that a packet of many short filters holds little more than its own bytes, with
        /// the size and QoS of each in order. The next is at `taken`, and its text at `at`.
        std::string texts;
        std::vector<std::pair<std::uint16_t, Qos>> entries;
        std::size_t taken = 0;
        std::size_t at = 0;
        /// For a SUBSCRIBE: what each entry taken was granted, and how many past a client's share come after them.
        std::vector<std::optional<Qos>> granted;
        std::size_t refused = 0;

        bool is_done() const { return taken == entries.size(); }
        Subscription next();
        std::size_t bytes() const {
            return sizeof(PendingFilters) + texts.capacity() + entries.capacity() * sizeof(entries[0]) +
                   granted.capacity() * sizeof(granted[0]);
        }
    };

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
        bool has_unread = false;
        /// By identifier: the messages of QoS 2 that were passed on and whose PUBREL has not come.
        std::vector<bool> unreleased;
        /// Whether it waits in line for a turn of `work`.
        bool is_queued = false;
        /// For the retained messages of its new subscriptions, in the order of their entries.
        std::deque<PendingSearch> searches;
        SearchTurn search_turn = SearchTurn::none;
        /// The message that it published last, or its will, while its match goes on. The session's packets wait for it.
        std::optional<PendingRoute> route;
        /// The SUBSCRIBE or UNSUBSCRIBE that it sent last, while its filters are taken. The session's packets wait for
        /// it.
        std::optional<PendingFilters> filter_packet;
        /// Once the session is released: the filters still to be taken out.
        std::optional<Subscriptions::Leftovers> leftovers;
        /// Its connection is gone, and it gets nothing more.
        bool is_gone = false;
    };

    void read(Session& session, Instant now, std::size_t steps);
    void greet(Session& session, const Packet& first);
    void refuse(Session& session, ConnectCode code);

    /// Each kind of packet after the CONNECT.
    void handle_packet(Session& session, const Packet& packet);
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
    bool go_on_filters(Session& session);
    void subscribe_one(Session& session, const Subscription& subscription);
    void unsubscribe_one(Session& session, std::string_view filter);

    void route(Session& carrier, SharedMessage message);
    bool go_on_route(Session& session);
    void leave_on(Session& session);
    void search_retained(Session& session);
    bool may_search(const Session& session) const;
    void forget_search(Session& session, std::string_view filter);
    void count_held(Session& session);
    std::size_t take_held_on(Session& session);
    void make_room(std::size_t coming);
    void deliver(Session& session, Delivery delivery);
    void mark_due(Session& session);
    void queue(Session& session);
    void end(Session& session);
    void release(Session& session, Session& carrier);

    BrokerSettings settings_;
    /// Ahead of the sessions, which let go of what they hold into it when they go.
    Holdings holdings_;
    Subscriptions subscriptions_{settings_};
    RetainedStore retained_{settings_};
    std::map<SessionId, Session> sessions_;
    std::unordered_map<std::string, SessionId, KeyedTextHash, std::equal_to<>> by_client_id_;
    std::deque<SessionId> due_;
    /// Sessions with packets to read, searches that may go on, or whose connection is gone and who leave something
    /// behind, in turn.
    std::deque<SessionId> working_;
    /// What is left of the turn of the session being served: each packet, each level walked and each message delivered
    /// is a step.
    std::size_t turn_steps_ = 0;
    std::uint64_t opened_ = 0;
};

} // namespace tallowick::mqtt
