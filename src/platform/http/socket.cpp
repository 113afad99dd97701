/*
 * Carries bytes over TCP, either plainly or through an OpenSSL session laid over the same
 * descriptor. Whether `tls_` is set decides which way a read or write goes, so the TLS handshake
 * has to come before the first bytes that are to be encrypted. Handshake, read and write share one
 * loop, which repeats the OpenSSL call and suspends the coroutine until the socket is ready.
 */
#include "platform/http/socket.hpp"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>

#include <cerrno>

namespace tallowick::http {
namespace {

Error certificate_error(long verdict) {
    const char* reason = X509_verify_cert_error_string(verdict);
    switch (verdict) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return Error("the server's certificate has expired");
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return Error("the server's certificate is for another host");
    default:
        return Error(fmt::format("the server's certificate is not trusted ({})", reason));
    }
}

} // namespace

void Socket::EndSession::operator()(SSL* session) const {
    SSL_free(session);
}

Async<> Socket::accept_tls(const TlsContext& context) {
    begin_tls(context);
    SSL_set_accept_state(tls_.get());
    co_await shake_hands();
}

Async<> Socket::connect_tls(const TlsContext& context, const std::string& host) {
    begin_tls(context);
    SSL_set_connect_state(tls_.get());
    SSL_set_hostflags(tls_.get(), X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Without this, a trusted certificate for whatever host would pass. An IP address is only
    // checked, while a name is also sent to the server, because the TLS server name extension
    // carries DNS names and not addresses.
    const bool named = parse_ip_address(host) ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_.get()), host.c_str())
                                              : SSL_set1_host(tls_.get(), host.c_str()) &&
                                                    SSL_set_tlsext_host_name(tls_.get(), host.c_str());
    if (!named) {
        throw tls_error();
    }
    // The failure is held back so that the certificate's verdict can be reported first: an expired
    // certificate is named as such instead of as a general TLS error. Other failures are thrown by
    // the unwrap below.
    const Result<> outcome = co_await attempt(shake_hands());
    if (const long verdict = SSL_get_verify_result(tls_.get()); verdict != X509_V_OK) {
        throw certificate_error(verdict);
    }
    unwrap(outcome);
}

Async<std::size_t> Socket::read_some(std::span<char> buffer) {
    return tls_ ? read_tls(buffer) : tcp_.read_some(buffer);
}

Async<bool> Socket::readable_unless_cancelled() {
    // Bytes that TLS has already taken off the socket would never wake the wait.
    if (tls_ && SSL_pending(tls_.get()) > 0) {
        co_return true;
    }
    co_return co_await tcp_.readable_unless_cancelled();
}

Async<> Socket::write(std::string_view bytes) {
    return tls_ ? write_tls(bytes) : tcp_.write(bytes);
}

void Socket::shutdown_write() {
    if (tls_) {
        // Sends the close notice, which has to happen before the TCP side is shut for writing. The
        // peer's own notice is not waited for.
        SSL_shutdown(tls_.get());
    }
    tcp_.shutdown_write();
}

bool Socket::is_silent() {
    char byte = 0;
    // Peeking leaves the byte for the next read. The result is 0 after a close and 1 when data is
    // there; only an open, quiet connection gives EAGAIN, which requires a non-blocking socket.
    return ::recv(tcp_.socket().get(), &byte, 1, MSG_PEEK) < 0 && errno == EAGAIN;
}

void Socket::begin_tls(const TlsContext& context) {
    tls_.reset(SSL_new(context.get()));
    // OpenSSL only borrows the descriptor; `tcp_` still closes it. As `tls_` is declared after
    // `tcp_`, the session is freed first.
    if (!tls_ || SSL_set_fd(tls_.get(), tcp_.socket().get()) != 1) {
        throw tls_error();
    }
}

Async<> Socket::shake_hands() {
    if (!co_await drive_tls([this] { return SSL_do_handshake(tls_.get()); })) {
        throw tls_error();
    }
}

/// Repeats one call of OpenSSL, waiting for the socket as it asks, until it succeeds. False when the peer has closed.
Async<bool> Socket::drive_tls(std::function<int()> step) {
    for (;;) {
        // SSL_get_error also looks at the thread's error queue, where a leftover from another
        // connection could pass for this one's failure. It is cleared on each turn because other
        // tasks may run during the waits. A zero errno afterwards tells that the system reported
        // no error.
        ERR_clear_error();
        errno = 0;
        const int outcome = SSL_get_error(tls_.get(), step());
        if (outcome == SSL_ERROR_WANT_READ) {
            co_await tcp_.socket().readable();
        } else if (outcome == SSL_ERROR_WANT_WRITE) {
            co_await tcp_.socket().writable();
        } else if (outcome == SSL_ERROR_NONE || outcome == SSL_ERROR_ZERO_RETURN) {
            co_return outcome == SSL_ERROR_NONE;
        } else {
            throw outcome == SSL_ERROR_SYSCALL && errno != 0 ? os_error(errno) : tls_error();
        }
    }
}

Async<std::size_t> Socket::read_tls(std::span<char> buffer) {
    // A peer that always has more to say must not keep the thread to itself.
    co_await yield_now();
    std::size_t count = 0;
    // When the peer has closed, the call fails and `count` stays 0, which readers take as the end.
    co_await drive_tls([&] { return SSL_read_ex(tls_.get(), buffer.data(), buffer.size(), &count); });
    co_return count;
}

Async<> Socket::write_tls(std::string_view bytes) {
    std::size_t count = 0;
    // Partial writes are not enabled on the contexts, so success means that all bytes were taken.
    // A repeated call must pass the same bytes, which holds because `bytes` does not change here.
    const auto write_all = [&] { return SSL_write_ex(tls_.get(), bytes.data(), bytes.size(), &count); };
    if (!bytes.empty() && !co_await drive_tls(write_all)) {
        throw os_error(EPIPE);
    }
}

} // namespace tallowick::http
