#pragma once

#include "platform/mqtt/broker/settings.hpp"
#include "platform/runtime/tcp.hpp"

namespace tallowick::mqtt {

/// Serves MQTT on the calling task's thread until the task is cancelled, which closes every connection.
Async<> run_broker(TcpListener listener, BrokerSettings settings = {});

} // namespace tallowick::mqtt
