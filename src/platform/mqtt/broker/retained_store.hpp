#pragma once

#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/broker/stored_message.hpp"

#include <list>
#include <map>
#include <vector>

namespace tallowick::mqtt {

/// The last retained message of each topic, for as long as newer ones leave room for it.
class RetainedStore {
public:
    explicit RetainedStore(const BrokerSettings& settings) : settings_(settings) {}

    /// Replaces the message of its topic. An empty payload only removes that.
    void keep(SharedMessage message);

    std::vector<SharedMessage> matching(std::string_view filter) const;

private:
    void forget(std::string_view topic);

    const BrokerSettings& settings_;
    std::size_t bytes_ = 0;
    std::list<SharedMessage> oldest_first_;
    /// A key views the topic of its message.
    std::map<std::string_view, std::list<SharedMessage>::iterator> by_topic_;
};

} // namespace tallowick::mqtt
