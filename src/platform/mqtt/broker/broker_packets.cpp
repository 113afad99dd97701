// What each kind of packet that a connected client sends does, and the CONNECT that opens its session.
#include "platform/mqtt/broker/broker.hpp"
#include "platform/mqtt/broker/topic_levels.hpp"

#include <algorithm>
#include <limits>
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
    for (const std::string_view filter : unsubscribe.filters) {
        turn_steps_ -= std::min(turn_steps_, subscriptions_.remove(session.id, filter));
        forget_search(session, filter);
    }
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

} // namespace tallowick::mqtt
