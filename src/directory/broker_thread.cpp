/*
 * Starts a broker if its address is free and lets a caller wait until one can be used. Binding
 * happens in the constructor, so whether `thread_` is set tells the later wait whose broker is
 * listening there.
 */
#include "directory/broker_thread.hpp"

#include "platform/mqtt/broker/server.hpp"
#include "platform/mqtt/probe.hpp"
#include "platform/os/output.hpp"

namespace tallowick {
namespace {

// With the pause below, an address that refuses at once is given up after about 2 seconds.
constexpr int connect_attempts = 100;
constexpr Duration connect_pause = 20ms;

void report(const SocketAddress& address, const Error& error) {
    print_diagnostic(fmt::format("MQTT {}: {}", to_string(address), error.message()));
}

Async<> broker_thread(TcpListener listener) {
    // Read before the listener is moved away, for the report of a failure.
    const SocketAddress address = listener.address();
    if (const Result<> outcome = co_await attempt(mqtt::run_broker(std::move(listener))); !outcome) {
        report(address, outcome.error());
    }
}

Async<bool> accepts_connections(SocketAddress address) {
    for (int tries = 0; tries < connect_attempts; ++tries) {
        if (co_await attempt(connect_tcp(address))) {
            co_return true;
        }
        co_await sleep_for(connect_pause);
    }
    co_return false;
}

} // namespace

BrokerThread::BrokerThread(const SocketAddress& address) : address_(address) {
    if (auto listener = TcpListener::bind(address)) {
        thread_.emplace(1).start(broker_thread(*std::move(listener)));
    } else {
        report(address, listener.error());
    }
}

Async<> BrokerThread::await_broker() const {
    // Our own broker only has to accept a connection. A foreign listener could be some other
    // service, so it must also answer an MQTT connect.
    if (!co_await accepts_connections(address_) || (!thread_ && !co_await mqtt::answers_connect(address_))) {
        throw Error(fmt::format("MQTT unavailable: {}", to_string(address_)));
    }
}

} // namespace tallowick
