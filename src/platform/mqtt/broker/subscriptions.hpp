#pragma once

#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/packet.hpp"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace tallowick::mqtt {

/// Names one connection to a broker. Later connections get higher numbers.
enum class SessionId : std::uint64_t {};

struct Subscriber {
    SessionId session;
    Qos qos;
};

/// Who has subscribed to what. A plain topic is found by one look-up; filters with wildcards are tried in turn.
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
    using ByFilter = std::map<std::string, std::map<SessionId, Qos>, std::less<>>;

    struct Holdings {
        /// Views of the keys in `plain_` and `wild_`.
        std::set<std::string_view> filters;
        std::size_t bytes = 0;
    };

    ByFilter& table_for(std::string_view filter);
    void withdraw(SessionId session, std::string_view filter);

    const BrokerSettings& settings_;
    ByFilter plain_;
    ByFilter wild_;
    std::map<SessionId, Holdings> holdings_;
};

} // namespace tallowick::mqtt
