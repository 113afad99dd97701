#pragma once

#include "platform/runtime/async.hpp"

#include <memory>
#include <string>
#include <string_view>

struct ssl_ctx_st;

namespace tallowick::http {

/// OpenSSL's settings for one side of TLS. Any number of connections and threads may share them.
using TlsContext = std::shared_ptr<ssl_ctx_st>;

/// From a certificate chain and exactly one private key, both as PEM text.
Result<TlsContext> server_tls_context(std::string_view certificate_chain, std::string_view private_key);

/// Trusts the system's roots, or those that `SSL_CERT_FILE` names, and the PEM certificates in `also_trusted`.
/// Loading the roots is slow, so it is done on first use and once for the process.
Async<TlsContext> client_tls_context(std::string also_trusted);

/// Takes OpenSSL's reason for this thread's last failure.
Error tls_error();

} // namespace tallowick::http
