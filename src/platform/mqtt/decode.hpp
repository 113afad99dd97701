#pragma once

#include "platform/base/error.hpp"
#include "platform/mqtt/packet.hpp"

namespace tallowick::mqtt {

/// The `Error::code` of a CONNECT that speaks another version of MQTT: the one fault that a broker answers.
inline constexpr const char* other_version = "mqtt version";

/// The packet with this first byte and this body, which it views. Refuses whatever MQTT 3.1.1 calls malformed.
Result<Packet> decode(unsigned first_byte, std::string_view body);

} // namespace tallowick::mqtt
