#include "platform/mqtt/broker/broker.hpp"

#include "platform/mqtt/broker/topic_levels.hpp"
#include "platform/mqtt/decode.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tallowick::mqtt {
namespace {

/// A client may stay silent for one and a half times its keep-alive.
constexpr Duration patience_per_second = 1500ms;

} // namespace

Broker::Broker(const BrokerSettings& settings) : settings_(settings) {}

std::optional<SessionId> Broker::open(Instant now) {
    if (sessions_.size() >= settings_.most_connections) {
        const auto silent =
            std::ranges::find(sessions_, Stage::awaiting_connect, [](const auto& entry) { return entry.second.stage; });
        if (silent == sessions_.end()) {
            return std::nullopt;
        }
        end(silent->second);
    }
    const SessionId id{++opened_};
    sessions_.emplace(id, Session{.id = id,
                                  .reader = PacketReader(settings_.largest_packet),
                                  .outbox = Outbox(settings_, holdings_),
                                  .deadline = now + settings_.connect_limit,
                                  .held = HeldBytes(holdings_)});
    return id;
}

void Broker::receive(SessionId id, std::string_view bytes, Instant now) {
    Session& session = sessions_.at(id);
    session.reader.append(bytes);
    read(session, now, settings_.first_turn_steps);
}

bool Broker::has_unread(SessionId id) const {
    const Session& session = sessions_.at(id);
    return session.has_unread && session.stage != Stage::ended;
}

void Broker::read_on(SessionId id, Instant now) {
    read(sessions_.at(id), now, settings_.turn_steps);
}

/// Handles what the session has sent, until more is needed or its `steps` are taken. What is left waits in line.
void Broker::read(Session& session, Instant now, std::size_t steps) {
    // Counted last before the bytes that have come since.
    const std::size_t held_before = session.held.bytes();
    session.has_unread = false;
    turn_steps_ = steps;
    while (session.stage != Stage::ended) {
        // Its packets wait for the match of the message before them.
        if (!go_on_route(session) || turn_steps_ == 0) {
            session.has_unread = session.route || session.reader.unread() > 0;
            break;
        }
        --turn_steps_;
        const auto next = session.reader.next();
        const bool is_first = session.stage == Stage::awaiting_connect;
        if (!next && is_first && next.error().code() == other_version) {
            refuse(session, ConnectCode::unsupported_version);
        } else if (!next || session.outbox.overflows()) {
            end(session);
        } else if (!*next) {
            break;
        } else {
            session.has_read_whole = true;
            if (is_first) {
                greet(session, **next);
            } else {
                std::visit([&](const auto& packet) { handle(session, packet); }, **next);
            }
        }
    }
    if (session.stage != Stage::ended) {
        count_held(session);
        // Only a read that adds to what its client holds may cut others off; one that lets go of it makes room.
        if (session.held.bytes() > held_before && holdings_.bytes() > settings_.all_holdings) {
            make_room(0);
        }
    }
    if (session.stage == Stage::connected) {
        session.deadline = session.patience > Duration::zero() ? now + session.patience : Instant::max();
    }
    if (session.has_unread || session.search_turn == SearchTurn::queued) {
        queue(session);
    }
    // Last in line, so that what it published goes out to the subscribers ahead of its own acknowledgements.
    mark_due(session);
}

void Broker::close(SessionId id) {
    Session& session = sessions_.at(id);
    release(session, session);
    session.is_gone = true;
    session.deadline = Instant::max();
    session.reader = PacketReader(settings_.largest_packet);
    std::erase(due_, id);
    // Nothing of it is done at once, so that many who leave together hold nobody up.
    queue(session);
}

Instant Broker::expire(Instant now) {
    // No deadline that is set from now on can fall before this.
    Instant next = now + std::min(settings_.connect_limit, patience_per_second);
    for (auto& [id, session] : sessions_) {
        if (session.deadline <= now) {
            end(session);
        } else {
            next = std::min(next, session.deadline);
        }
    }
    return next;
}

void Broker::sent(SessionId id, std::size_t count) {
    Session& session = sessions_.at(id);
    session.outbox.sent(count);
    if (session.search_turn == SearchTurn::waiting && may_search(session)) {
        session.search_turn = SearchTurn::queued;
        queue(session);
    }
}

SessionId Broker::work(Instant now) {
    const SessionId id = working_.front();
    working_.pop_front();
    Session& session = sessions_.at(id);
    session.is_queued = false;
    if (session.is_gone) {
        leave_on(session);
    } else if (session.has_unread) {
        read(session, now, settings_.turn_steps);
    } else if (session.search_turn == SearchTurn::queued) {
        session.search_turn = SearchTurn::none;
        search_retained(session);
    }
    return id;
}

std::optional<SessionId> Broker::next_due() {
    if (due_.empty()) {
        return std::nullopt;
    }
    const SessionId id = due_.front();
    due_.pop_front();
    sessions_.at(id).is_due = false;
    return id;
}

void Broker::greet(Session& session, const Packet& first) {
    const auto* connect = std::get_if<Connect>(&first);
    if (!connect) {
        return end(session);
    }
    if (connect->client_id.empty() && !connect->clean_session) {
        return refuse(session, ConnectCode::identifier_rejected);
    }
    if (!connect->client_id.empty()) {
        session.client_id = connect->client_id;
        if (const auto holder = by_client_id_.find(session.client_id); holder != by_client_id_.end()) {
            // Its will goes out ahead of what the new session sends.
            release(sessions_.at(holder->second), session);
        }
        by_client_id_.emplace(session.client_id, session.id);
    }
    if (connect->will) {
        session.will = std::make_shared<StoredMessage>(*connect->will);
        count_held(session);
    }
    session.patience = connect->keep_alive * patience_per_second;
    session.stage = Stage::connected;
    session.outbox.reply(ConnAck{.session_present = false});
}

void Broker::refuse(Session& session, ConnectCode code) {
    session.outbox.reply(ConnAck{code});
    end(session);
}

void Broker::handle(Session& session, const Publish& publish) {
    bool is_repeat = false;
    if (publish.qos == Qos::at_least_once) {
        session.outbox.reply(PubAck{publish.id});
    } else if (publish.qos == Qos::exactly_once) {
        session.unreleased.resize(std::numeric_limits<PacketId>::max() + 1);
        is_repeat = session.unreleased[publish.id];
        session.unreleased[publish.id] = true;
        session.outbox.reply(PubRec{publish.id});
    }
    if (!is_repeat) {
        route(session, std::make_shared<StoredMessage>(publish));
    }
}

void Broker::handle(Session& session, const Subscribe& subscribe) {
    SubAck ack{.id = subscribe.id};
    for (const Subscription& subscription : subscribe.subscriptions) {
        // Repeats count too, since each of them sends the retained messages again.
        if (ack.granted.size() >= settings_.most_filters || !subscriptions_.add(session.id, subscription)) {
            ack.granted.emplace_back();
            continue;
        }
        ack.granted.emplace_back(subscription.qos);
        // Its levels were walked.
        turn_steps_ -= std::min(turn_steps_, level_count(subscription.filter));
        // Each subscription gets all the retained messages of its filter, so one that comes while they are being
        // looked for gets them again, from the start, once that search is over.
        const auto pending =
            std::ranges::find(session.searches, subscription.filter,
                              [](const PendingSearch& one) -> std::string_view { return one.search.filter; });
        if (pending == session.searches.end()) {
            session.searches.push_back(
                {.search = {.filter = std::string(subscription.filter)}, .qos = subscription.qos});
        } else {
            pending->repeat(subscription.qos);
        }
    }
    session.outbox.reply(ack);
    // The searches take turns of their own.
    if (session.search_turn == SearchTurn::none && !session.searches.empty()) {
        session.search_turn = SearchTurn::queued;
    }
}

void Broker::handle(Session& session, const Unsubscribe& unsubscribe) {
    const std::size_t filter_bytes = subscriptions_.bytes(session.id);
    for (const std::string_view filter : unsubscribe.filters) {
        turn_steps_ -= std::min(turn_steps_, subscriptions_.remove(session.id, filter));
        forget_search(session, filter);
    }
    released_filter_bytes_ += filter_bytes - subscriptions_.bytes(session.id);
    session.outbox.reply(UnsubAck{unsubscribe.id});
}

void Broker::handle(Session& session, const PubAck& ack) {
    if (!session.outbox.acknowledge(ack.type, ack.id)) {
        end(session);
    }
}

void Broker::handle(Session& session, const PubRec& ack) {
    if (!session.outbox.acknowledge(ack.type, ack.id)) {
        return end(session);
    }
    session.outbox.reply(PubRel{ack.id});
}

void Broker::handle(Session& session, const PubRel& release) {
    if (!session.unreleased.empty()) {
        session.unreleased[release.id] = false;
    }
    session.outbox.reply(PubComp{release.id});
}

void Broker::handle(Session& session, const PubComp& ack) {
    if (!session.outbox.acknowledge(ack.type, ack.id)) {
        end(session);
    }
}

void Broker::handle(Session& session, const PingReq&) {
    session.outbox.reply(PingResp{});
}

void Broker::handle(Session& session, const Disconnect&) {
    session.will.reset();
    end(session);
}

void Broker::handle(Session& session, const auto&) {
    end(session);
}

/// Begins the message's match, which goes on in the turns of the session that carries it.
void Broker::route(Session& carrier, SharedMessage message) {
    if (message->retain) {
        retained_.keep(message);
    }
    carrier.route.emplace(std::move(message), subscriptions_);
}

/// Goes on with the match of the message that the session carries, as far as its turn allows, and delivers it once the
/// match is over. Tells whether no match is left.
bool Broker::go_on_route(Session& session) {
    if (!session.route || !session.route->match.go_on(turn_steps_, session.route->found)) {
        return !session.route;
    }
    const SharedMessage message = std::move(session.route->message);
    std::vector<Subscriber> subscribers = std::move(session.route->found);
    session.route.reset();
    // Those who went meanwhile get nothing.
    settle(subscribers);
    std::erase_if(subscribers, [this](const Subscriber& subscriber) {
        const auto entry = sessions_.find(subscriber.session);
        return entry == sessions_.end() || entry->second.stage != Stage::connected;
    });
    const std::size_t added = holdings_.added_by(*message, subscribers.size());
    if (!subscribers.empty() && holdings_.bytes() + added > settings_.all_holdings) {
        make_room(added);
    }
    for (const auto& [id, qos] : subscribers) {
        deliver(sessions_.at(id), {message, std::min(message->qos, qos)});
    }
    return true;
}

/// Goes on for a turn with what a session whose connection is gone leaves: the match of its last message, its will,
/// and its filters. Then it is gone for good.
void Broker::leave_on(Session& session) {
    turn_steps_ = settings_.turn_steps;
    while (turn_steps_ > 0 && go_on_route(session)) {
        if (session.will) {
            route(session, std::exchange(session.will, nullptr));
        } else if (subscriptions_.clear(*session.leftovers, turn_steps_)) {
            sessions_.erase(session.id);
            return;
        }
    }
    count_held(session);
    queue(session);
}

/// Goes on with the session's searches until they are over, their steps for now are taken, or what they found waits
/// for the client as long as it may. Then they wait for their next turn, or for the client to take what they found.
void Broker::search_retained(Session& session) {
    std::size_t steps = settings_.turn_steps;
    std::vector<SharedMessage> found;
    while (!session.searches.empty() && steps > 0 && may_search(session)) {
        PendingSearch& next = session.searches.front();
        const Qos qos = next.qos;
        found.clear();
        const bool is_over = retained_.search(next.search, steps, found);
        if (is_over && !next.start_again()) {
            session.searches.pop_front();
        } else if (is_over) {
            // Starting again is a step too, so that searches which find nothing at once still end the turn.
            steps -= steps > 0 ? 1 : 0;
        }
        for (const SharedMessage& message : found) {
            deliver(session, {message, std::min(message->qos, qos), true});
        }
    }
    if (session.stage == Stage::connected) {
        count_held(session);
    }
    if (holdings_.bytes() > settings_.all_holdings) {
        make_room(0);
    }
    if (session.stage != Stage::connected || session.searches.empty()) {
        return;
    }
    if (may_search(session)) {
        session.search_turn = SearchTurn::queued;
        queue(session);
    } else {
        session.search_turn = SearchTurn::waiting;
    }
}

void Broker::PendingSearch::repeat(Qos again) {
    if (!repeats.empty() && repeats.back().qos == again) {
        ++repeats.back().count;
    } else {
        repeats.push_back({again, 1});
    }
}

bool Broker::PendingSearch::start_again() {
    if (repeats.empty()) {
        return false;
    }
    search.next.reset();
    qos = repeats.front().qos;
    if (--repeats.front().count == 0) {
        repeats.pop_front();
    }
    return true;
}

bool Broker::may_search(const Session& session) const {
    return session.stage == Stage::connected && session.outbox.backlog_bytes() < settings_.retained_ahead;
}

void Broker::forget_search(Session& session, std::string_view filter) {
    std::erase_if(session.searches, [filter](const PendingSearch& pending) { return pending.search.filter == filter; });
}

/// The bytes that a session holds apart from its backlog.
void Broker::count_held(Session& session) {
    std::size_t searches = 0;
    for (const PendingSearch& pending : session.searches) {
        searches += pending.bytes();
    }
    session.held.set(session.reader.unread() + (session.will ? session.will->cost() : 0) + searches +
                     (session.route ? session.route->bytes() : 0));
}

/// What the session holds beyond what it has let go of since the last cut. Taking it begins a new round.
std::size_t Broker::take_held_on(Session& session) {
    const bool has_emptied = session.outbox.take_has_emptied();
    const bool has_read_whole = std::exchange(session.has_read_whole, false);
    return (has_emptied ? 0 : session.outbox.backlog_bytes()) + (has_read_whole ? 0 : session.reader.unread()) +
           (session.will ? session.will->cost() : 0);
}

/// Cuts off the clients that have held on to the most until `coming` more bytes fit. A client that keeps up is spared,
/// even if the bound is then passed: what such clients hold is small, or goes as fast as it comes.
void Broker::make_room(std::size_t coming) {
    std::vector<std::pair<std::size_t, Session*>> behind;
    for (auto& [id, session] : sessions_) {
        const std::size_t bytes = take_held_on(session);
        if (session.stage != Stage::ended && bytes > settings_.kept_up_holding) {
            behind.emplace_back(bytes, &session);
        }
    }
    std::ranges::sort(behind, std::greater(), [](const auto& entry) { return entry.first; });
    for (const auto& [bytes, session] : behind) {
        if (holdings_.bytes() + coming <= settings_.all_holdings) {
            break;
        }
        end(*session);
    }
}

void Broker::deliver(Session& session, Delivery delivery) {
    turn_steps_ -= turn_steps_ > 0 ? 1 : 0;
    if (session.stage == Stage::connected) {
        session.outbox.deliver(std::move(delivery));
        mark_due(session);
        if (session.outbox.overflows()) {
            end(session);
        }
    }
}

void Broker::queue(Session& session) {
    if (!std::exchange(session.is_queued, true)) {
        working_.push_back(session.id);
    }
}

void Broker::mark_due(Session& session) {
    if (!std::exchange(session.is_due, true)) {
        due_.push_back(session.id);
    }
}

/// Publishes nothing, so that it may be called while a message is being routed. The will and the match of the last
/// message wait for `release` and `close`, and what the session held counts no more: its driver closes it next.
void Broker::end(Session& session) {
    session.stage = Stage::ended;
    session.outbox.drop_backlog();
    session.searches.clear();
    session.held.set(0);
    mark_due(session);
}

/// Ends the session, takes back its filters and its identifier, and publishes its will through the match of `carrier`.
/// If that has a match under way, the session carries its will itself once its connection is gone.
void Broker::release(Session& session, Session& carrier) {
    end(session);
    if (session.leftovers) {
        return;
    }
    released_filter_bytes_ += subscriptions_.bytes(session.id);
    session.leftovers = subscriptions_.leave(session.id);
    by_client_id_.erase(std::exchange(session.client_id, {}));
    if (session.will && !carrier.route) {
        route(carrier, std::exchange(session.will, nullptr));
    }
}

} // namespace tallowick::mqtt
