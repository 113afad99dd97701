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
    /// The filters of a session that has gone, still to be taken out of the tree.
    struct Leftovers {
        SessionId session;
        std::set<std::string, std::less<>> filters;
    };

    explicit Subscriptions(const BrokerSettings& settings) : settings_(settings) {}

    /// Adds the subscription or changes its QoS. False when the session holds as many as it may.
    bool add(SessionId session, const Subscription& subscription);
    /// Tells how many steps it took, as `clear` counts them.
    std::size_t remove(SessionId session, std::string_view filter);
    void remove_all(SessionId session);
    /// The session holds no filters from now on, but they stay in the tree, and match, until `clear` has taken them.
    Leftovers leave(SessionId session);
    /// Takes filters out of the tree until `steps` are taken, a visit to a node or a node taken off the tree each, and
    /// takes them off `steps`. Tells whether all are out.
    bool clear(Leftovers& leftovers, std::size_t& steps);

    /// What the session's filters count against its share.
    std::size_t bytes(SessionId session) const;

    /// Each session once, with the highest QoS among its filters that match.
    std::vector<Subscriber> matching(std::string_view topic);
    /// A match that goes on a few steps at a time. What it finds is then to be `settled`.
    FilterMatch match(std::string_view topic) { return {tree_, topic}; }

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

/// Leaves each session once, with the highest QoS that it was found with.
void settle(std::vector<Subscriber>& found);

} // namespace tallowick::mqtt
