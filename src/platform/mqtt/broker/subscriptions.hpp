#pragma once

#include "platform/mqtt/broker/filter_tree.hpp"
#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/broker/subscriber.hpp"
#include "platform/mqtt/packet.hpp"

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tallowick::mqtt {

/// Who has subscribed to what, with each session's share of the broker's memory for it.
class Subscriptions {
public:
    explicit Subscriptions(const BrokerSettings& settings) : settings_(settings) {}

    /// Adds the subscription or changes its QoS. False when the session holds as many as it may.
    bool add(SessionId session, const Subscription& subscription);
    void remove(SessionId session, std::string_view filter);
    void remove_all(SessionId session);

    /// What the session's filters count against its share.
    std::size_t bytes(SessionId session) const;

    /// Each session once, with the highest QoS among its filters that match.
    std::vector<Subscriber> matching(std::string_view topic) const;

private:
    struct Holdings {
        std::set<std::string, std::less<>> filters;
        /// What the filters count against `most_filter_bytes`.
        std::size_t bytes = 0;
    };

    const BrokerSettings& settings_;
    FilterTree tree_;
    std::map<SessionId, Holdings> holdings_;
};

} // namespace tallowick::mqtt
