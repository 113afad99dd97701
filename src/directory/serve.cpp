/*
 * Brings a directory up in a fixed order: broker first, then the announcement, then TLS if needed,
 * then HTTP. If the broker cannot be reached, the error ends the start before any request is
 * served.
 */
#include "directory/serve.hpp"

#include "directory/broker_thread.hpp"
#include "platform/http/server.hpp"
#include "platform/os/output.hpp"
#include "platform/runtime/blocking.hpp"

namespace tallowick {
namespace {

std::string read_tls_file(const std::string& name) {
    auto content = read_file(name);
    if (!content) {
        throw Error(fmt::format("failed to read from file `{}`", name), content.error());
    }
    return *std::move(content);
}

http::TlsContext load_tls_files() {
    const std::string certificate_chain = read_tls_file("server.crt");
    return unwrap(http::server_tls_context(certificate_chain, read_tls_file("server.key")));
}

} // namespace

Async<> serve_directory(TcpListener listener, http::Router router, std::uint16_t mqtt_port) {
    const SocketAddress address = listener.address();
    // Lives in this coroutine's frame, so the broker runs for as long as the directory serves.
    const BrokerThread broker({address.ip, mqtt_port});
    co_await broker.await_broker();
    print_diagnostic(fmt::format("Directory {}", to_string(address)));

    http::ServerSettings settings;
    if (!is_loopback(address.ip)) {
        // The files are read on a blocking helper, away from the event loop. A missing or bad file
        // fails the start instead of falling back to plain HTTP.
        settings.tls = co_await run_blocking(load_tls_files);
    }
    co_await http::serve(std::move(listener), std::move(router), std::move(settings));
}

} // namespace tallowick
