#pragma once

#include "platform/base/address.hpp"
#include "platform/runtime/runtime.hpp"

#include <optional>

namespace tallowick {

/// Runs the MQTT broker on a thread of its own, where no HTTP request can hold up a job, for as long as this lives.
class BrokerThread {
public:
    /// When the address cannot be bound, says so on standard error and runs nothing.
    explicit BrokerThread(const SocketAddress& address);

    /// Waits until a broker answers at the address: ours, or one that the operator already runs there.
    Async<> await_broker() const;

private:
    SocketAddress address_;
    std::optional<Runtime> thread_;
};

} // namespace tallowick
