#pragma once

#include "platform/base/error.hpp"
#include "platform/mqtt/packet.hpp"

namespace tallowick::mqtt {

/// The `Error::code` of a CONNECT that speaks another version of MQTT: the one fault that a broker answers.
inline constexpr const char* other_version = "mqtt version";

/// How a CONNECT's client identifier is read.
enum class ClientIds {
    /// As every other text of a packet.
    checked,
    /// As any bytes, for a reader that puts an identifier of its own in its place.
    replaced,
};

/// The packet with this first byte and this body, which it views. Refuses whatever MQTT 3.1.1 calls malformed.
Result<Packet> decode(unsigned first_byte, std::string_view body, ClientIds client_ids = ClientIds::checked);

} // namespace tallowick::mqtt
