#pragma once

#include "platform/mqtt/packet.hpp"

// The bits and constants on which reading and writing packets must agree.
namespace tallowick::mqtt::wire {

inline constexpr std::string_view protocol_name = "MQTT";
inline constexpr unsigned protocol_level = 4;

/// A packet's first byte holds its type above four flags.
inline constexpr unsigned type_shift = 4;
inline constexpr unsigned flags_mask = 0x0F;
inline constexpr unsigned qos_mask = 0x03;

/// The length of a packet's body follows in up to four bytes of seven bits each, the lowest first.
inline constexpr unsigned most_length_bytes = 4;
inline constexpr unsigned length_bits = 7;
inline constexpr unsigned length_continues = 0x80;

inline constexpr unsigned publish_retain = 0x01;
inline constexpr unsigned publish_qos_shift = 1;
inline constexpr unsigned publish_duplicate = 0x08;

inline constexpr unsigned connect_reserved = 0x01;
inline constexpr unsigned connect_clean_session = 0x02;
inline constexpr unsigned connect_will = 0x04;
inline constexpr unsigned connect_will_qos_shift = 3;
inline constexpr unsigned connect_will_retain = 0x20;
inline constexpr unsigned connect_password = 0x40;
inline constexpr unsigned connect_user = 0x80;

inline constexpr unsigned subscription_refused = 0x80;

/// The flags that every packet but PUBLISH must carry.
constexpr unsigned fixed_flags(PacketType type) {
    return type == PacketType::pubrel || type == PacketType::subscribe || type == PacketType::unsubscribe ? 0x02 : 0;
}

} // namespace tallowick::mqtt::wire
