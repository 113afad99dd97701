#include "platform/mqtt/broker/subscriptions.hpp"

#include "platform/mqtt/topic.hpp"

#include <algorithm>

namespace tallowick::mqtt {

bool Subscriptions::add(SessionId session, const Subscription& subscription) {
    const auto& [filter, qos] = subscription;
    Holdings& held = holdings_[session];
    const bool is_new = !held.filters.contains(filter);
    if (is_new &&
        (held.filters.size() >= settings_.most_filters || held.bytes + filter.size() > settings_.most_filter_bytes)) {
        return false;
    }
    auto& [stored_filter, subscribers] = *table_for(filter).try_emplace(std::string(filter)).first;
    subscribers[session] = qos;
    if (is_new) {
        held.filters.insert(stored_filter);
        held.bytes += filter.size();
    }
    return true;
}

void Subscriptions::remove(SessionId session, std::string_view filter) {
    Holdings& held = holdings_[session];
    if (held.filters.erase(filter) > 0) {
        held.bytes -= filter.size();
        withdraw(session, filter);
    }
}

void Subscriptions::remove_all(SessionId session) {
    if (const auto held = holdings_.extract(session)) {
        for (const std::string_view filter : held.mapped().filters) {
            withdraw(session, filter);
        }
    }
}

std::size_t Subscriptions::bytes(SessionId session) const {
    const auto held = holdings_.find(session);
    return held == holdings_.end() ? 0 : held->second.bytes;
}

std::vector<Subscriber> Subscriptions::matching(std::string_view topic) const {
    std::vector<Subscriber> found;
    const auto add_all = [&found](const auto& subscribers) {
        for (const auto& [session, qos] : subscribers) {
            found.push_back({session, qos});
        }
    };
    if (const auto entry = plain_.find(topic); entry != plain_.end()) {
        add_all(entry->second);
    }
    for (const auto& [filter, subscribers] : wild_) {
        if (matches(filter, topic)) {
            add_all(subscribers);
        }
    }
    std::ranges::sort(found, std::greater(), [](const Subscriber& one) { return std::pair(one.session, one.qos); });
    found.erase(std::ranges::unique(found, {}, &Subscriber::session).begin(), found.end());
    return found;
}

Subscriptions::ByFilter& Subscriptions::table_for(std::string_view filter) {
    return has_wildcard(filter) ? wild_ : plain_;
}

void Subscriptions::withdraw(SessionId session, std::string_view filter) {
    ByFilter& table = table_for(filter);
    const auto entry = table.find(filter);
    entry->second.erase(session);
    if (entry->second.empty()) {
        table.erase(entry);
    }
}

} // namespace tallowick::mqtt
