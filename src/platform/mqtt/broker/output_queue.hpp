#pragma once

#include "platform/mqtt/broker/holdings.hpp"
#include "platform/mqtt/byte_queue.hpp"
#include "platform/mqtt/packet.hpp"

#include <deque>
#include <optional>
#include <string_view>

namespace tallowick::mqtt {

/// The bytes on their way to one client. Packets are encoded here, but the payload of a large message goes out from
/// where the broker holds it, so that a message for many clients is not copied for each of them.
class OutputQueue {
public:
    void add(const Packet& packet);
    /// A publication whose payload views the message's own, and is sent from there.
    void add(const Publish& publish, HeldMessage message);

    /// The bytes to write next: some or all of what is left. Good until the queue is used again.
    std::string_view front();
    void take(std::size_t count);
    /// Forgets the payloads and whatever follows the first of them, for a client that is being cut off.
    void drop_payloads();

    bool empty() const { return encoded_ + payloads_ == 0; }
    /// The bytes encoded here and not yet taken.
    std::size_t encoded() const { return encoded_; }
    /// The bytes of payloads not yet taken.
    std::size_t payloads() const { return payloads_; }
    /// What the messages whose payloads are on their way cost with their entries, each in full until the last of it is
    /// taken.
    std::size_t messages_cost() const { return messages_cost_; }

private:
    struct Piece {
        ByteQueue encoded;
        std::optional<HeldMessage> payload;
        std::size_t sent = 0;

        std::string_view bytes() const {
            return payload ? std::string_view((*payload)->payload).substr(sent) : encoded.bytes();
        }
    };

    std::string& encoded_back();

    std::deque<Piece> pieces_;
    std::size_t encoded_ = 0;
    std::size_t payloads_ = 0;
    std::size_t messages_cost_ = 0;
};

} // namespace tallowick::mqtt
