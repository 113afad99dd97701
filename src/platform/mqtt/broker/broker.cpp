// The calls of the broker's driver, and the turns in which the broker reads and works for each session, in their lines.
#include "platform/mqtt/broker/broker.hpp"

#include "platform/mqtt/decode.hpp"

#include <algorithm>
#include <utility>

namespace tallowick::mqtt {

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
        // Its packets wait for the match of the message before them, or for the filters of the packet before them.
        if (!go_on_route(session) || !go_on_filters(session) || turn_steps_ == 0) {
            session.has_unread = session.route || session.filter_packet || session.reader.unread() > 0;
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
                handle_packet(session, **next);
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

} // namespace tallowick::mqtt
