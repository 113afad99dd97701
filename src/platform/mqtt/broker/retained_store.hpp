#pragma once

#include "platform/mqtt/broker/retained_tree.hpp"
#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/broker/stored_message.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick::mqtt {

/// The last retained message of each topic, for as long as newer ones leave room for it.
class RetainedStore {
public:
    explicit RetainedStore(const BrokerSettings& settings) : settings_(settings) {}

    /// Replaces the message of its topic. An empty payload only removes that.
    void keep(SharedMessage message);

    /// The number of the newest message kept: a search begun now finds it and those before it.
    std::uint64_t kept() const { return tree_.kept(); }

    /// Goes on with the search for at most `steps` steps, takes those it took off `steps`, and adds what it finds to
    /// `found`. Tells whether the search is over. The store may change between two calls: a message that matches and
    /// stays all along is found once, one that goes meanwhile at most once, and one newer than the search's `newest`
    /// never.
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
