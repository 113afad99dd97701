#pragma once

#include "platform/mqtt/packet.hpp"

#include <cstddef>
#include <memory>
#include <string>

namespace tallowick::mqtt {

/// A publication that the broker holds, once for all who are to get it.
struct StoredMessage {
    explicit StoredMessage(const Publish& publish)
        : topic(publish.topic), payload(publish.payload), qos(publish.qos), retain(publish.retain) {}

    /// What it counts against a bound in bytes. The bookkeeping is part of that, so empty messages are not free.
    std::size_t cost() const { return sizeof(StoredMessage) * 2 + topic.size() + payload.size(); }

    std::string topic;
    std::string payload;
    Qos qos;
    bool retain;
    /// How many outboxes hold it: the broker counts it against the bound on all backlogs while there are any.
    mutable std::size_t holders = 0;
};

using SharedMessage = std::shared_ptr<const StoredMessage>;

} // namespace tallowick::mqtt
