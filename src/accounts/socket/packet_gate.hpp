#pragma once

#include "accounts/socket/context.hpp"
#include "platform/mqtt/packet.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

/// Decides which of a client's packets reach the broker. A socket has one subscription, and that fixes its role:
///
/// - A worker subscribes to the task topic of its own online instance, and publishes the results of the jobs that it
///   has claimed.
/// - A requester subscribes to the result topic of a ticket that it was issued, and publishes that job on its worker's
///   task topic, both before the claim.
class PacketGate {
public:
    explicit PacketGate(const SocketContext& context) : context_(context) {}

    /// Appends what the broker is to get for `packet`, or fails with "denied".
    Async<> pass(const mqtt::Packet& packet, std::string& outbox);

private:
    /// A topic of the socket's room: "task" with an instance, or "result" with a ticket.
    struct Topic {
        std::string kind;
        std::string id;
    };

    Topic read_topic(std::string_view topic) const;
    Async<> check_subscribe(const mqtt::Subscribe& subscribe);
    Async<> check_publish(const mqtt::Publish& publish) const;

    const SocketContext& context_;
    bool connected_ = false;
    std::optional<Topic> subscription_;
};

} // namespace tallowick
