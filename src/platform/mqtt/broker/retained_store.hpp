#pragma once

#include "platform/mqtt/broker/retained_tree.hpp"
#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/broker/stored_message.hpp"

#include <string>
#include <vector>

namespace tallowick::mqtt {

/// The last retained message of each topic, for as long as newer ones leave room for it.
class RetainedStore {
public:
    explicit RetainedStore(const BrokerSettings& settings) : settings_(settings) {}

    /// Replaces the message of its topic. An empty payload only removes that.
    void keep(SharedMessage message);

    /// Goes on with the search for at most `steps` steps, takes those it took off `steps`, and adds what it finds to
    /// `found`. Tells whether the search is over. The store may change between two calls: a message that matches and
    /// stays all along is found once, and one that comes or goes meanwhile is found at most once.
    bool search(RetainedSearch& search, std::size_t& steps, std::vector<SharedMessage>& found) const {
        return tree_.search(search, steps, found);
    }
    /// The whole search at once.
    std::vector<SharedMessage> matching(std::string_view filter) const;

private:
    void forget(const SharedMessage& message);

    const BrokerSettings& settings_;
    /// What the messages count against `most_retained_bytes`.
    std::size_t bytes_ = 0;
    RetainedTree tree_;
};

} // namespace tallowick::mqtt
