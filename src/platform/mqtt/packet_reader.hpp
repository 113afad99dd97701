#pragma once

#include "platform/base/error.hpp"
#include "platform/mqtt/byte_queue.hpp"
#include "platform/mqtt/decode.hpp"
#include "platform/mqtt/packet.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace tallowick::mqtt {

/// Cuts a stream of bytes into packets. It holds only bytes that have arrived, whatever length a packet declares.
class PacketReader {
public:
    /// `largest_body` bounds a packet's length without its fixed header: the "remaining length".
    explicit PacketReader(std::size_t largest_body, ClientIds client_ids = ClientIds::checked)
        : largest_body_(largest_body), client_ids_(client_ids) {}

    void append(std::string_view bytes) { inbox_.back() += bytes; }

    /// The next packet, or nothing while more bytes are needed. The packet views the reader's bytes, and is good until
    /// `append` or `next` is called again. After a failure the stream cannot be read on.
    Result<std::optional<Packet>> next();

    /// The bytes appended and not yet given out as packets.
    std::size_t unread() const { return inbox_.bytes().size(); }

private:
    std::size_t largest_body_;
    ClientIds client_ids_;
    ByteQueue inbox_;
};

} // namespace tallowick::mqtt
