/*
 * Keeps outgoing bytes as a line of pieces, each a buffer of encoded packets or one payload held
 * by its message. Packets gather in the last buffer until a payload follows it, so bytes leave in
 * the order they were added. `front` shows the first unsent run, and `take` removes what was
 * written of it.
 */
#include "platform/mqtt/broker/output_queue.hpp"

#include "platform/mqtt/encode.hpp"

#include <algorithm>

namespace tallowick::mqtt {

std::string& OutputQueue::encoded_back() {
    if (pieces_.empty() || pieces_.back().payload) {
        pieces_.emplace_back();
    }
    return pieces_.back().encoded.back();
}

void OutputQueue::add(const Packet& packet) {
    std::string& out = encoded_back();
    const std::size_t before = out.size();
    encode(packet, out);
    // Only the growth counts, since the buffer may already hold earlier packets.
    encoded_ += out.size() - before;
}

void OutputQueue::add(const Publish& publish, HeldMessage message) {
    std::string& out = encoded_back();
    const std::size_t before = out.size();
    encode_head(publish, out);
    encoded_ += out.size() - before;
    payloads_ += publish.payload.size();
    messages_cost_ += message->cost() + hold_cost;
    pieces_.push_back({.payload = std::move(message)});
}

std::string_view OutputQueue::front() {
    // Drained buffers are passed over, but the last piece stays to take the next packets.
    while (!pieces_.empty() && pieces_.front().bytes().empty() && pieces_.size() > 1) {
        pieces_.pop_front();
    }
    return pieces_.empty() ? std::string_view() : pieces_.front().bytes();
}

void OutputQueue::take(std::size_t count) {
    // A driver may report an empty write, and there may be nothing queued at all then.
    if (count == 0) {
        return;
    }
    Piece& piece = pieces_.front();
    if (piece.payload) {
        piece.sent += count;
        payloads_ -= count;
        // After 4,000 of 10,000 bytes the message is still held and counted in full; the last
        // 6,000 release it.
        if (piece.bytes().empty()) {
            messages_cost_ -= (*piece.payload)->cost() + hold_cost;
            pieces_.pop_front();
        }
    } else {
        piece.encoded.take(count);
        encoded_ -= count;
    }
}

void OutputQueue::drop_payloads() {
    const auto first = std::ranges::find_if(pieces_, [](const Piece& piece) { return piece.payload.has_value(); });
    // For a payload partly sent, `bytes` is only the rest, as `take` has already subtracted what
    // went out.
    for (auto piece = first; piece != pieces_.end(); ++piece) {
        (piece->payload ? payloads_ : encoded_) -= piece->bytes().size();
        messages_cost_ -= piece->payload ? (*piece->payload)->cost() + hold_cost : 0;
    }
    pieces_.erase(first, pieces_.end());
}

} // namespace tallowick::mqtt
