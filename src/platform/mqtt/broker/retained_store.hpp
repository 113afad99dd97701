#pragma once

#include "platform/mqtt/broker/settings.hpp"
#include "platform/mqtt/broker/stored_message.hpp"

#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallowick::mqtt {

/// A search of the retained messages for one filter, which goes on where it stopped.
struct RetainedSearch {
    std::string filter;
    /// The topic last looked at, once the search has begun.
    std::optional<std::string> last;

    /// What the search holds.
    std::size_t bytes() const { return sizeof(RetainedSearch) + filter.size() + (last ? last->size() : 0); }
};

/// The last retained message of each topic, for as long as newer ones leave room for it.
class RetainedStore {
public:
    explicit RetainedStore(const BrokerSettings& settings) : settings_(settings) {}

    /// Replaces the message of its topic. An empty payload only removes that.
    void keep(SharedMessage message);

    /// Goes on with the search for at most `steps` steps, takes those it took off `steps`, and adds what it finds to
    /// `found`. Tells whether the search is over. The store may change between two calls: a message that matches and
    /// stays all along is found once, and one that comes or goes meanwhile is found at most once.
    bool search(RetainedSearch& search, std::size_t& steps, std::vector<SharedMessage>& found) const;
    /// The whole search at once.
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
