#include "platform/runtime/tcp.hpp"

#include "platform/base/c_handle.hpp"
#include "platform/runtime/blocking.hpp"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tallowick {
namespace {

constexpr Duration accept_pause = 50ms;
constexpr const char* no_address = "could not resolve to any address";

/// A socket address as the system takes it.
struct NativeAddress {
    union {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6{};
    };
    socklen_t size = sizeof v6;
};

NativeAddress to_native(const SocketAddress& address) {
    NativeAddress native;
    if (address.ip.is_v6) {
        native.v6 = {.sin6_family = AF_INET6, .sin6_port = htons(address.port), .sin6_scope_id = address.scope};
        std::memcpy(&native.v6.sin6_addr, address.ip.bytes.data(), sizeof native.v6.sin6_addr);
    } else {
        native.v4 = {.sin_family = AF_INET, .sin_port = htons(address.port)};
        std::memcpy(&native.v4.sin_addr, address.ip.bytes.data(), sizeof native.v4.sin_addr);
        native.size = sizeof native.v4;
    }
    return native;
}

SocketAddress from_native(const NativeAddress& native) {
    SocketAddress address{.ip = {.is_v6 = native.any.sa_family == AF_INET6}};
    if (address.ip.is_v6) {
        std::memcpy(address.ip.bytes.data(), &native.v6.sin6_addr, sizeof native.v6.sin6_addr);
        address.port = ntohs(native.v6.sin6_port);
        address.scope = native.v6.sin6_scope_id;
    } else {
        std::memcpy(address.ip.bytes.data(), &native.v4.sin_addr, sizeof native.v4.sin_addr);
        address.port = ntohs(native.v4.sin_port);
    }
    return address;
}

void switch_on(const Descriptor& socket, int level, int option) {
    const int on = 1;
    ::setsockopt(socket.get(), level, option, &on, sizeof on);
}

Result<Descriptor> open_socket(const IpAddress& ip) {
    Descriptor socket(::socket(ip.is_v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket) {
        return fail(os_error(errno));
    }
    // Accepted sockets inherit this from their listener.
    switch_on(socket, IPPROTO_TCP, TCP_NODELAY);
    return socket;
}

bool bind_to(const Descriptor& socket, const SocketAddress& address) {
    const NativeAddress native = to_native(address);
    return ::bind(socket.get(), &native.any, native.size) == 0;
}

std::vector<SocketAddress> look_up(const HostPort& target) {
    const addrinfo hints{.ai_socktype = SOCK_STREAM};
    addrinfo* first = nullptr;
    if (const int code = ::getaddrinfo(target.host.c_str(), nullptr, &hints, &first); code != 0) {
        throw Error(fmt::format("failed to look up {}: {}", target.host, ::gai_strerror(code)));
    }
    const CHandle<addrinfo, ::freeaddrinfo> list(first);
    std::vector<SocketAddress> addresses;
    for (const addrinfo* entry = first; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6) {
            NativeAddress native;
            std::memcpy(&native.v6, entry->ai_addr, entry->ai_addrlen);
            addresses.push_back(from_native(native));
            addresses.back().port = target.port;
        }
    }
    if (addresses.empty()) {
        throw Error(no_address);
    }
    return addresses;
}

} // namespace

Async<> TcpStream::write(std::string_view bytes) {
    for (;;) {
        bytes.remove_prefix(unwrap(try_write(bytes)));
        if (bytes.empty()) {
            co_return;
        }
        co_await socket_.writable();
    }
}

Result<std::size_t> TcpStream::try_write(std::string_view bytes) {
    const ssize_t count = ::send(socket_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (count < 0 && errno != EAGAIN) {
        return fail(os_error(errno));
    }
    return count < 0 ? 0 : static_cast<std::size_t>(count);
}

void TcpStream::shutdown_write() {
    ::shutdown(socket_.get(), SHUT_WR);
}

void TcpStream::limit_send_buffer(int bytes) {
    ::setsockopt(socket_.get(), SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
}

Result<TcpListener> TcpListener::bind(const SocketAddress& address) {
    auto socket = open_socket(address.ip);
    if (!socket) {
        return fail(socket.error());
    }
    // A restarted server must not have to wait for its old connections to time out.
    switch_on(*socket, SOL_SOCKET, SO_REUSEADDR);
    NativeAddress bound;
    if (!bind_to(*socket, address) || ::listen(socket->get(), SOMAXCONN) != 0 ||
        ::getsockname(socket->get(), &bound.any, &bound.size) != 0) {
        return fail(os_error(errno));
    }
    return TcpListener(*std::move(socket), from_native(bound));
}

Async<TcpStream> TcpListener::accept() {
    for (;;) {
        Descriptor socket(::accept4(socket_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC));
        if (socket) {
            co_return TcpStream(std::move(socket));
        }
        if (errno == EAGAIN) {
            co_await socket_.readable();
        } else if (errno != ECONNABORTED) {
            co_await sleep_for(accept_pause);
        }
    }
}

Async<std::vector<SocketAddress>> resolve(HostPort target) {
    if (const auto literal = parse_socket_address(to_string(target))) {
        co_return std::vector{*literal};
    }
    co_return co_await run_blocking([target] { return look_up(target); });
}

Async<TcpStream> connect_tcp(SocketAddress address, std::optional<IpAddress> source) {
    Descriptor socket = unwrap(open_socket(address.ip));
    if (source && !bind_to(socket, {*source, 0})) {
        throw Error(fmt::format("cannot send from {}: {}", to_string(*source), os_error(errno).message()));
    }
    const NativeAddress native = to_native(address);
    if (::connect(socket.get(), &native.any, native.size) != 0 && errno != EINPROGRESS) {
        throw os_error(errno);
    }
    TcpStream stream(std::move(socket));
    co_await stream.socket().writable();
    int failure = 0;
    socklen_t size = sizeof failure;
    ::getsockopt(stream.socket().get(), SOL_SOCKET, SO_ERROR, &failure, &size);
    if (failure != 0) {
        throw os_error(failure);
    }
    co_return stream;
}

Async<TcpStream> connect_tcp(HostPort target, std::optional<IpAddress> source) {
    // This is what remains when none of the host's addresses is of the source's family.
    Result<TcpStream> stream = fail("No matching address");
    for (const SocketAddress& address : co_await resolve(std::move(target))) {
        if (!stream && (!source || source->is_v6 == address.ip.is_v6)) {
            stream = co_await attempt(connect_tcp(address, source));
        }
    }
    co_return unwrap(std::move(stream));
}

Async<TcpListener> bind_tcp(HostPort target) {
    Result<TcpListener> listener = fail(Error(no_address));
    for (const SocketAddress& address : co_await resolve(std::move(target))) {
        if (!listener) {
            listener = TcpListener::bind(address);
        }
    }
    co_return unwrap(std::move(listener));
}

} // namespace tallowick
