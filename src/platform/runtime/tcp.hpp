#pragma once

#include "platform/base/address.hpp"
#include "platform/runtime/pollable.hpp"
#include "platform/runtime/stream.hpp"

#include <optional>
#include <string>
#include <vector>

namespace tallowick {

/// A connected socket with Nagle's algorithm off. A cancelled read loses nothing.
class TcpStream final : public Stream {
public:
    explicit TcpStream(Descriptor socket) : socket_(std::move(socket)) {}

    Async<std::size_t> read_some(std::span<char> buffer) override { return socket_.read_some(buffer); }
    Async<> write(std::string_view bytes) override;
    Async<bool> readable_unless_cancelled() override { return socket_.readable_unless_cancelled(); }

    /// Writes what fits right now, possibly nothing.
    Result<std::size_t> try_write(std::string_view bytes);

    /// Tells the peer that nothing more will come. Reading goes on.
    void shutdown_write();

    /// Bounds the bytes that the kernel keeps for the peer to take, which it otherwise grows as it sees fit. The kernel
    /// doubles the figure for its own bookkeeping.
    void limit_send_buffer(int bytes);

    Pollable& socket() { return socket_; }

private:
    Pollable socket_;
};

class TcpListener {
public:
    /// Port 0 takes a free port. Needs no runtime.
    static Result<TcpListener> bind(const SocketAddress& address);

    const SocketAddress& address() const { return address_; }

    /// The next connection, not yet attached to a thread. When accepting fails, as it does while the process is out
    /// of descriptors, this pauses and tries again.
    Async<TcpStream> accept();

private:
    TcpListener(Descriptor socket, const SocketAddress& address) : socket_(std::move(socket)), address_(address) {}

    Pollable socket_;
    SocketAddress address_;
};

/// The addresses of a host, in the system's order and never none. An IP address is answered without a lookup.
Async<std::vector<SocketAddress>> resolve(HostPort target);

/// Connects, from `source` when one is given.
Async<TcpStream> connect_tcp(SocketAddress address, std::optional<IpAddress> source = std::nullopt);

/// Connects to the first of the host's addresses that answers; fails with the last one's error.
Async<TcpStream> connect_tcp(HostPort target, std::optional<IpAddress> source = std::nullopt);

/// Listens on the first of the host's addresses that can be bound; fails with the last one's error.
Async<TcpListener> bind_tcp(HostPort target);

} // namespace tallowick
