#pragma once

#include "platform/base/address.hpp"
#include "platform/runtime/async.hpp"

namespace tallowick::mqtt {

/// Tells whether what listens at `address` answers a CONNECT with a CONNACK in time. A refusal is an answer too.
Async<bool> answers_connect(SocketAddress address, Duration limit = 2s);

} // namespace tallowick::mqtt
