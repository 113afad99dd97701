// A session's end, and what it leaves behind once its connection is gone, taken away in turns.
#include "platform/mqtt/broker/broker.hpp"

#include <utility>

namespace tallowick::mqtt {

/// Publishes nothing, so that it may be called while a message is being routed. The will and the match of the last
/// message wait for `release` and `close`, and what the session held counts no more: its driver closes it next, and
/// the messages that waited for it go in the turns that follow.
void Broker::end(Session& session) {
    session.stage = Stage::ended;
    session.outbox.cut();
    session.searches.clear();
    // Its acknowledgement never goes, and the filters that were added so far go with the others.
    session.filter_packet.reset();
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
    session.leftovers = subscriptions_.leave(session.id);
    by_client_id_.erase(std::exchange(session.client_id, {}));
    if (session.will && !carrier.route) {
        route(carrier, std::exchange(session.will, nullptr));
    }
}

/// Goes on for a turn with what a session whose connection is gone leaves: the messages that waited for it, the match
/// of its last message, its will, and its filters. Then it is gone for good.
void Broker::leave_on(Session& session) {
    turn_steps_ = settings_.turn_steps;
    while (turn_steps_ > 0 && session.outbox.let_go(turn_steps_) && go_on_route(session)) {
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

} // namespace tallowick::mqtt
