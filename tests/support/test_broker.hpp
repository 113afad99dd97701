#pragma once

#include "platform/mqtt/broker/server.hpp"
#include "platform/runtime/task.hpp"

namespace tallowick {

/// An MQTT broker on a free loopback port, which runs for as long as this lives. Made inside a task.
class TestBroker {
public:
    explicit TestBroker(const mqtt::BrokerSettings& settings = {}) {
        TcpListener listener = unwrap(TcpListener::bind({}));
        address_ = listener.address();
        task_ = spawn(mqtt::run_broker(std::move(listener), settings), Placement::any_thread);
    }
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;
    ~TestBroker() { task_.abort(); }

    const SocketAddress& address() const { return address_; }

private:
    SocketAddress address_;
    TaskHandle task_;
};

} // namespace tallowick
