// A message's way to its subscribers: its match, in the turns of the session that carries it, and then its delivery.
#include "platform/mqtt/broker/broker.hpp"

#include <algorithm>
#include <utility>

namespace tallowick::mqtt {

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

} // namespace tallowick::mqtt
