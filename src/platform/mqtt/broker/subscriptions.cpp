/*
 * Records each subscription twice: in a filter tree that finds who matches a topic, and in a
 * per-session set that bounds what one session may hold. Adding and removing consult the set
 * before they touch the tree. A departing session loses its set at once, while its filters leave
 * the tree in steps, so until then a match can still yield it.
 */
#include "platform/mqtt/broker/subscriptions.hpp"

#include "platform/mqtt/broker/topic_levels.hpp"

#include <algorithm>
#include <limits>

namespace tallowick::mqtt {
namespace {

/// The tree holds a node for each level, so a filter of many short levels takes far more than its bytes.
std::size_t cost_of(std::string_view filter) {
    // "a/b/c" costs 5 bytes plus three times `filter_level_cost`.
    return filter.size() + level_count(filter) * filter_level_cost;
}

} // namespace

bool Subscriptions::add(SessionId session, const Subscription& subscription) {
    const auto& [filter, qos] = subscription;
    Holdings& held = holdings_[session];
    const bool is_new = !held.filters.contains(filter);
    // Only a new filter is measured, so a session at its bound can still change a QoS: with the
    // default of 256 filters held, a 257th is refused but a repeat goes through.
    if (is_new &&
        (held.filters.size() >= settings_.most_filters || held.bytes + cost_of(filter) > settings_.most_filter_bytes)) {
        return false;
    }
    tree_.add(filter, {session, qos});
    if (is_new) {
        held.filters.emplace(filter);
        held.bytes += cost_of(filter);
    }
    return true;
}

std::size_t Subscriptions::remove(SessionId session, std::string_view filter) {
    const auto held = holdings_.find(session);
    if (held == holdings_.end()) {
        return 0;
    }
    const auto entry = held->second.filters.find(filter);
    if (entry == held->second.filters.end()) {
        return 0;
    }
    held->second.bytes -= cost_of(filter);
    held->second.filters.erase(entry);
    return tree_.remove(filter, session);
}

void Subscriptions::remove_all(SessionId session) {
    Leftovers leftovers = leave(session);
    std::size_t steps = std::numeric_limits<std::size_t>::max();
    clear(leftovers, steps);
}

Subscriptions::Leftovers Subscriptions::leave(SessionId session) {
    Leftovers leftovers{.session = session, .filters = {}};
    if (auto held = holdings_.extract(session)) {
        leftovers.filters = std::move(held.mapped().filters);
    }
    return leftovers;
}

bool Subscriptions::clear(Leftovers& leftovers, std::size_t& steps) {
    // With 3 steps left and a filter that takes 5, the `min` below leaves 0; a plain subtraction
    // would wrap round and keep the loop going.
    while (!leftovers.filters.empty() && steps > 0) {
        const auto filter = leftovers.filters.extract(leftovers.filters.begin());
        // A filter goes whole, however many steps it takes.
        steps -= std::min(steps, tree_.remove(filter.value(), leftovers.session));
    }
    return leftovers.filters.empty();
}

std::size_t Subscriptions::bytes(SessionId session) const {
    const auto held = holdings_.find(session);
    return held == holdings_.end() ? 0 : held->second.bytes;
}

std::vector<Subscriber> Subscriptions::matching(std::string_view topic) {
    std::vector<Subscriber> found;
    tree_.collect(topic, found);
    settle(found);
    return found;
}

void settle(std::vector<Subscriber>& found) {
    // Descending order puts a session's highest QoS first, and `unique` keeps the first: sessions
    // and QoS (7, 0), (9, 1), (7, 1) end as (9, 1), (7, 1).
    std::ranges::sort(found, std::greater(), [](const Subscriber& one) { return std::pair(one.session, one.qos); });
    found.erase(std::ranges::unique(found, {}, &Subscriber::session).begin(), found.end());
}

} // namespace tallowick::mqtt
