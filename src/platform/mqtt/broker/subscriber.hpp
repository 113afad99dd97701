#pragma once

#include "platform/mqtt/packet.hpp"

#include <cstdint>

namespace tallowick::mqtt {

/// Names one connection to a broker. Later connections get higher numbers.
enum class SessionId : std::uint64_t {};

struct Subscriber {
    SessionId session;
    Qos qos;
};

} // namespace tallowick::mqtt
