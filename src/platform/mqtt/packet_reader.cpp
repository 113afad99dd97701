/*
 * Finds packet boundaries in the queued bytes and hands each complete packet to `decode`. Nothing
 * is taken from the queue until the whole packet is there, so an incomplete one has its header
 * read afresh at the next call.
 */
#include "platform/mqtt/packet_reader.hpp"

#include "platform/mqtt/decode.hpp"
#include "platform/mqtt/wire.hpp"

namespace tallowick::mqtt {
namespace {

struct FixedHeader {
    std::size_t size = 0;
    std::size_t body_size = 0;
};

/// Nothing while the header is incomplete.
Result<std::optional<FixedHeader>> read_fixed_header(std::string_view bytes) {
    std::size_t body_size = 0;
    for (std::size_t at = 1; at < bytes.size(); ++at) {
        const unsigned digit = static_cast<unsigned char>(bytes[at]);
        // The bytes 0xC1 0x02 give 65 | 2 << 7 = 321.
        body_size |= std::size_t{digit & ~wire::length_continues} << (at - 1) * wire::length_bits;
        if (!(digit & wire::length_continues)) {
            return FixedHeader{at + 1, body_size};
        }
        // A fourth length byte that still announces another is refused at once.
        if (at == wire::most_length_bytes) {
            return fail("malformed MQTT packet: invalid length");
        }
    }
    return std::nullopt;
}

} // namespace

Result<std::optional<Packet>> PacketReader::next() {
    inbox_.tidy();
    const std::string_view bytes = inbox_.bytes();
    const auto header = read_fixed_header(bytes);
    if (!header) {
        return fail(header.error());
    }
    if (!*header) {
        return std::nullopt;
    }
    const auto [header_size, body_size] = **header;
    // Checked before waiting for the body, so an oversized packet fails on its header alone.
    if (body_size > largest_body_) {
        return fail("MQTT packet of {} bytes is too large", body_size);
    }
    if (bytes.size() < header_size + body_size) {
        return std::nullopt;
    }
    // `bytes` is read after this and the packet goes on viewing it, so `take` must leave those
    // bytes in place.
    inbox_.take(header_size + body_size);
    auto packet = decode(static_cast<unsigned char>(bytes.front()), bytes.substr(header_size, body_size), client_ids_);
    if (!packet) {
        return fail(packet.error());
    }
    return *std::move(packet);
}

} // namespace tallowick::mqtt
