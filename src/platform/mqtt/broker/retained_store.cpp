#include "platform/mqtt/broker/retained_store.hpp"

#include "platform/mqtt/topic.hpp"

#include <limits>

namespace tallowick::mqtt {

void RetainedStore::keep(SharedMessage message) {
    forget(message->topic);
    if (message->payload.empty()) {
        return;
    }
    bytes_ += message->cost();
    by_topic_.emplace(message->topic, oldest_first_.insert(oldest_first_.end(), message));
    while (by_topic_.size() > settings_.most_retained || bytes_ > settings_.most_retained_bytes) {
        forget(oldest_first_.front()->topic);
    }
}

bool RetainedStore::search(RetainedSearch& search, std::size_t& steps, std::vector<SharedMessage>& found) const {
    // Only topics that begin as the filter does can match. The slash before a wildcard is left out: "a/#" matches "a".
    const std::string_view filter = search.filter;
    const std::size_t wildcard = filter.find_first_of("+#");
    const std::string_view stem = filter.substr(0, wildcard > 0 ? wildcard - 1 : 0);
    auto entry = search.last ? by_topic_.upper_bound(*search.last) : by_topic_.lower_bound(stem);
    for (; entry != by_topic_.end() && entry->first.starts_with(stem); ++entry) {
        if (steps == 0) {
            return false;
        }
        --steps;
        search.last = std::string(entry->first);
        if (matches(filter, entry->first)) {
            found.push_back(*entry->second);
        }
    }
    return true;
}

std::vector<SharedMessage> RetainedStore::matching(std::string_view filter) const {
    RetainedSearch whole{.filter = std::string(filter), .last = {}};
    std::vector<SharedMessage> found;
    std::size_t steps = std::numeric_limits<std::size_t>::max();
    search(whole, steps, found);
    return found;
}

void RetainedStore::forget(std::string_view topic) {
    if (const auto entry = by_topic_.find(topic); entry != by_topic_.end()) {
        const auto place = entry->second;
        bytes_ -= (*place)->cost();
        by_topic_.erase(entry);
        oldest_first_.erase(place);
    }
}

} // namespace tallowick::mqtt
