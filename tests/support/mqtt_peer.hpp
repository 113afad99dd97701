#pragma once

#include "platform/mqtt/encode.hpp"
#include "platform/mqtt/limits.hpp"
#include "platform/mqtt/packet_reader.hpp"
#include "platform/runtime/tcp.hpp"

#include <array>
#include <vector>

namespace tallowick::mqtt {

inline std::string bytes_of(const std::vector<Packet>& packets) {
    std::string bytes;
    for (const Packet& packet : packets) {
        encode(packet, bytes);
    }
    return bytes;
}

/// Either end of an MQTT connection, played packet by packet.
class Peer {
public:
    explicit Peer(std::unique_ptr<Stream> stream) : stream_(std::move(stream)) {}
    explicit Peer(TcpStream stream) : Peer(std::make_unique<TcpStream>(std::move(stream))) {}

    Async<> send(std::vector<Packet> packets) { co_await stream_->write(bytes_of(packets)); }
    Async<> send_bytes(std::string_view bytes) { return stream_->write(bytes); }

    /// Good until the next call. Nothing once the other end has closed or reset the connection.
    Async<std::optional<Packet>> next() {
        for (;;) {
            if (std::optional<Packet> packet = unwrap(reader_.next())) {
                co_return packet;
            }
            std::array<char, batch_size> buffer;
            const std::size_t count = (co_await attempt(stream_->read_some(buffer))).value_or(0);
            if (count == 0) {
                co_return std::nullopt;
            }
            reader_.append({buffer.data(), count});
        }
    }

    /// The next packet, which must be a `T`.
    template <class T>
    Async<T> expect() {
        const std::optional<Packet> packet = co_await next();
        if (!packet || !std::holds_alternative<T>(*packet)) {
            throw Error(fmt::format("expected a packet of type {}", static_cast<int>(T::type)));
        }
        co_return std::get<T>(*packet);
    }

    /// Plays the broker to a client that connects and subscribes. Gives the filter.
    Async<std::string> admit(std::optional<Qos> granted = Qos::at_least_once) {
        co_await expect<Connect>();
        const auto subscribe = co_await expect<Subscribe>();
        co_await send({ConnAck{}, SubAck{subscribe.id, {granted}}});
        co_return std::string(subscribe.subscriptions.front().filter);
    }

private:
    std::unique_ptr<Stream> stream_;
    PacketReader reader_{packet_limit};
};

} // namespace tallowick::mqtt
