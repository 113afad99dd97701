#pragma once

#include "platform/http/tls.hpp"
#include "platform/runtime/tcp.hpp"

#include <functional>
#include <memory>
#include <string>

struct ssl_st;

namespace tallowick::http {

/// A TCP connection that may be switched to TLS. A cancelled read loses nothing.
class Socket final : public Stream {
public:
    explicit Socket(TcpStream tcp) : tcp_(std::move(tcp)) {}

    Async<> accept_tls(const TlsContext& context);
    /// Fails unless the peer shows a trusted certificate for `host`, a name or an IP address.
    Async<> connect_tls(const TlsContext& context, const std::string& host);

    Async<std::size_t> read_some(std::span<char> buffer) override;
    Async<> write(std::string_view bytes) override;
    Async<bool> readable_unless_cancelled() override;

    /// Tells the peer that nothing more will come. Reading goes on.
    void shutdown_write();

    /// Leaves this thread, so that the next use can be on any.
    void detach() { tcp_.socket().detach(); }
    /// False once the peer has closed the connection, or sent something.
    bool is_silent();

private:
    struct EndSession {
        void operator()(ssl_st* session) const;
    };

    void begin_tls(const TlsContext& context);
    Async<> shake_hands();
    Async<bool> drive_tls(std::function<int()> step);
    Async<std::size_t> read_tls(std::span<char> buffer);
    Async<> write_tls(std::string_view bytes);

    TcpStream tcp_;
    std::unique_ptr<ssl_st, EndSession> tls_;
};

} // namespace tallowick::http
