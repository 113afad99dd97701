// What each kind of packet that a connected client sends does, and the CONNECT that opens its session.
#include "platform/mqtt/broker/broker.hpp"
#include "platform/mqtt/broker/topic_levels.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <variant>

namespace tallowick::mqtt {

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

void Broker::handle_packet(Session& session, const Packet& packet) {
    std::visit([&](const auto& one) { handle(session, one); }, packet);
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

/// Begins the packet's entries, which are added in the session's turns.
void Broker::handle(Session& session, const Subscribe& subscribe) {
    session.filter_packet.emplace(subscribe, settings_.most_filters);
}

/// The same, for filters that are taken away.
void Broker::handle(Session& session, const Unsubscribe& unsubscribe) {
    session.filter_packet.emplace(unsubscribe);
}

/// Goes on with the filters of the SUBSCRIBE or UNSUBSCRIBE that the session sent, as far as its turn allows, and
/// acknowledges the packet once all are taken. Tells whether none is left.
bool Broker::go_on_filters(Session& session) {
    if (!session.filter_packet) {
        return true;
    }
    PendingFilters& pending = *session.filter_packet;
    // The last filter may take more steps than are left, since each goes whole.
    while (!pending.is_done() && turn_steps_ > 0) {
        const Subscription entry = pending.next();
        if (pending.type == PacketType::subscribe) {
            subscribe_one(session, entry);
        } else {
            unsubscribe_one(session, entry.filter);
        }
    }
    if (!pending.is_done()) {
        return false;
    }
    if (pending.type == PacketType::unsubscribe) {
        session.outbox.reply(UnsubAck{pending.id});
        session.filter_packet.reset();
        return true;
    }
    SubAck ack{.id = pending.id, .granted = std::move(pending.granted)};
    ack.granted.resize(ack.granted.size() + pending.refused);
    session.filter_packet.reset();
    session.outbox.reply(ack);
    // The searches take turns of their own.
    if (session.search_turn == SearchTurn::none && !session.searches.empty()) {
        session.search_turn = SearchTurn::queued;
    }
    return true;
}

void Broker::subscribe_one(Session& session, const Subscription& subscription) {
    // Its levels are walked, or counted to find that they pass the client's share.
    turn_steps_ -= std::min(turn_steps_, steps_of(subscription.filter));
    std::vector<std::optional<Qos>>& granted = session.filter_packet->granted;
    if (!subscriptions_.add(session.id, subscription)) {
        granted.emplace_back();
        return;
    }
    granted.emplace_back(subscription.qos);
    // Each entry gets the retained messages of its filter as they were when it took effect, after those of the entries
    // before it, as if each came in a SUBSCRIBE of its own. What is kept from now on reaches the client live.
    const std::uint64_t newest = retained_.kept();
    if (!session.searches.empty()) {
        PendingSearch& last = session.searches.back();
        if (last.search.filter == subscription.filter && last.qos == subscription.qos && last.search.newest == newest) {
            ++last.count;
            return;
        }
    }
    session.searches.push_back(
        {.search = {.filter = std::string(subscription.filter), .newest = newest}, .qos = subscription.qos});
}

void Broker::unsubscribe_one(Session& session, std::string_view filter) {
    // A filter that it does not hold is looked for, a step too.
    const std::size_t steps = subscriptions_.remove(session.id, filter);
    turn_steps_ -= std::min(turn_steps_, std::max<std::size_t>(steps, 1) + filter.size() / filter_bytes_per_step);
    // Only a filter that it holds may have a search.
    if (steps > 0) {
        forget_search(session, filter);
    }
}

Broker::PendingFilters::PendingFilters(const Subscribe& subscribe, std::size_t most_filters)
    : type(PacketType::subscribe), id(subscribe.id),
      // Repeats count too, since each of them sends the retained messages again.
      refused(subscribe.subscriptions.size() - std::min(subscribe.subscriptions.size(), most_filters)) {
    const auto kept = std::span(subscribe.subscriptions).first(subscribe.subscriptions.size() - refused);
    std::size_t size = 0;
    for (const Subscription& subscription : kept) {
        size += subscription.filter.size();
    }
    texts.reserve(size);
    entries.reserve(kept.size());
    granted.reserve(kept.size());
    for (const auto& [filter, qos] : kept) {
        texts += filter;
        entries.emplace_back(static_cast<std::uint16_t>(filter.size()), qos);
    }
}

Broker::PendingFilters::PendingFilters(const Unsubscribe& unsubscribe)
    : type(PacketType::unsubscribe), id(unsubscribe.id) {
    std::size_t size = 0;
    for (const std::string_view filter : unsubscribe.filters) {
        size += filter.size();
    }
    texts.reserve(size);
    entries.reserve(unsubscribe.filters.size());
    for (const std::string_view filter : unsubscribe.filters) {
        texts += filter;
        entries.emplace_back(static_cast<std::uint16_t>(filter.size()), Qos::at_most_once);
    }
}

Subscription Broker::PendingFilters::next() {
    const auto [size, qos] = entries[taken++];
    const std::string_view filter = std::string_view(texts).substr(at, size);
    at += size;
    return {filter, qos};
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

} // namespace tallowick::mqtt
