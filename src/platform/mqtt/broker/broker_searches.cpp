// The searches for the retained messages of new subscriptions, in turns, and only as fast as their clients take them.
#include "platform/mqtt/broker/broker.hpp"

#include <algorithm>

namespace tallowick::mqtt {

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
        // Each call takes the filter's levels apart again, so that searches which find nothing at once, or begin
        // again for each repeat of a filter of many levels, still end the turn.
        steps -= std::min(steps, steps_of(next.search.filter));
        if (is_over && !next.start_again()) {
            session.searches.pop_front();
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

bool Broker::PendingSearch::start_again() {
    if (--count == 0) {
        return false;
    }
    search.next.reset();
    return true;
}

bool Broker::may_search(const Session& session) const {
    return session.stage == Stage::connected && session.outbox.backlog_bytes() < settings_.retained_ahead;
}

void Broker::forget_search(Session& session, std::string_view filter) {
    std::erase_if(session.searches, [filter](const PendingSearch& pending) { return pending.search.filter == filter; });
}

} // namespace tallowick::mqtt
