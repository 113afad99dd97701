#pragma once

#include "platform/mqtt/packet.hpp"

#include <cstddef>
#include <string>

namespace tallowick::mqtt {

/// Appends the packet's bytes to `out`. The packet must be one that could have been decoded.
void encode(const Packet& packet, std::string& out);

/// Appends all of the packet but its payload, which the caller sends next.
void encode_head(const Publish& publish, std::string& out);

/// How many bytes `encode` appends, the fixed header included.
std::size_t encoded_size(const Packet& packet);

} // namespace tallowick::mqtt
