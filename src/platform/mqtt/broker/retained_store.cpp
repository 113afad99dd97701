#include "platform/mqtt/broker/retained_store.hpp"

#include "platform/mqtt/broker/topic_levels.hpp"

#include <limits>

namespace tallowick::mqtt {
namespace {

/// The tree holds a node for each level, so a topic of many short levels takes far more than its bytes.
std::size_t cost_of(const StoredMessage& message) {
    return message.cost() + level_count(message.topic) * retained_level_cost;
}

} // namespace

void RetainedStore::keep(SharedMessage message) {
    if (message->payload.empty()) {
        return forget(tree_.take(message->topic));
    }
    bytes_ += cost_of(*message);
    forget(tree_.put(std::move(message)));
    while (tree_.messages() > settings_.most_retained || bytes_ > settings_.most_retained_bytes) {
        forget(tree_.take_oldest());
    }
}

std::vector<SharedMessage> RetainedStore::matching(std::string_view filter) const {
    RetainedSearch whole{.filter = std::string(filter), .next = {}};
    std::vector<SharedMessage> found;
    std::size_t steps = std::numeric_limits<std::size_t>::max();
    search(whole, steps, found);
    return found;
}

void RetainedStore::forget(const SharedMessage& message) {
    if (message) {
        bytes_ -= cost_of(*message);
    }
}

} // namespace tallowick::mqtt
