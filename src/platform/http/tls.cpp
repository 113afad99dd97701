/*
 * Builds OpenSSL contexts for both sides of TLS. Both start from the same base settings; a
 * server's then gets its certificate, key and issuers from PEM text, while a client's gets peer
 * verification and its trusted roots. Client contexts are made on a blocking thread and kept in a
 * map under the text of the additional certificates, so later calls with the same text share one
 * context.
 */
#include "platform/http/tls.hpp"

#include "platform/base/c_handle.hpp"
#include "platform/runtime/blocking.hpp"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <span>
#include <vector>

namespace tallowick::http {
namespace {

using Certificate = CHandle<X509, X509_free>;

struct PemBlock {
    std::string label;
    std::vector<unsigned char> der;
};

Result<std::vector<PemBlock>> read_pem(std::string_view text) {
    // The BIO reads from `text` without copying it. An empty view may hold a null pointer, for
    // which OpenSSL would make no BIO, hence the literal.
    const CHandle<BIO, BIO_free> source(
        BIO_new_mem_buf(text.empty() ? "" : text.data(), static_cast<int>(text.size())));
    std::vector<PemBlock> blocks;
    char* label = nullptr;
    char* header = nullptr;
    unsigned char* der = nullptr;
    long size = 0;
    while (PEM_read_bio(source.get(), &label, &header, &der, &size) == 1) {
        blocks.push_back({label, {der, der + size}});
        OPENSSL_free(label);
        OPENSSL_free(header);
        // Each turn allocates all three results anew, and they are the caller's to free. The
        // content is wiped as well, since it may be a private key.
        OPENSSL_clear_free(der, size);
    }
    // The loop ends on an error even when all went well: finding no further start line is the
    // normal end. Text without a single block therefore gives an empty list, and the callers check
    // for that.
    const bool at_end = ERR_GET_REASON(ERR_peek_last_error()) == PEM_R_NO_START_LINE;
    ERR_clear_error();
    if (!at_end) {
        return fail("failed to parse PEM");
    }
    return blocks;
}

/// Never none.
Result<std::vector<Certificate>> read_certificates(std::string_view pem) {
    std::vector<Certificate> certificates;
    for (const PemBlock& block : read_pem(pem).value_or(std::vector<PemBlock>())) {
        if (const unsigned char* der = block.der.data(); block.label == PEM_STRING_X509) {
            // The parser advances the pointer it is given, hence the separate `der`. A block that
            // does not parse adds a null handle, which the check after the loop turns into a
            // failure of the whole text.
            certificates.emplace_back(d2i_X509(nullptr, &der, std::ssize(block.der)));
        }
    }
    if (certificates.empty() || !std::ranges::all_of(certificates, &Certificate::operator bool)) {
        return fail("failed to parse certificate");
    }
    return certificates;
}

Result<CHandle<EVP_PKEY, EVP_PKEY_free>> read_private_key(std::string_view pem) {
    auto blocks = read_pem(pem);
    if (!blocks) {
        return fail(blocks.error());
    }
    // The ending covers "RSA PRIVATE KEY" and "EC PRIVATE KEY" as well as the plain label. Other
    // blocks, such as certificates in the same text, are ignored.
    std::erase_if(*blocks, [](const PemBlock& block) { return !block.label.ends_with("PRIVATE KEY"); });
    if (blocks->empty()) {
        return fail("The private key file contained no keys");
    }
    if (blocks->size() > 1) {
        return fail("The private key file contained multiple keys (it must only contain one)");
    }
    const unsigned char* der = blocks->front().der.data();
    CHandle<EVP_PKEY, EVP_PKEY_free> key(d2i_AutoPrivateKey(nullptr, &der, std::ssize(blocks->front().der)));
    if (!key) {
        return fail(Error("failed to read the private key", tls_error()));
    }
    return key;
}

Result<TlsContext> new_context() {
    // Blocking threads may still be inside OpenSSL when the process ends.
    OPENSSL_init_ssl(OPENSSL_INIT_NO_ATEXIT, nullptr);
    TlsContext context(SSL_CTX_new(TLS_method()), SSL_CTX_free);
    if (!context) {
        return fail(tls_error());
    }
    SSL_CTX_set_min_proto_version(context.get(), TLS1_2_VERSION);
    // HTTP and WebSocket frame their own messages, so a missing close notice hides nothing.
    SSL_CTX_set_options(context.get(), SSL_OP_NO_RENEGOTIATION | SSL_OP_IGNORE_UNEXPECTED_EOF);
    // Lets an idle connection give its read and write buffers back.
    SSL_CTX_set_mode(context.get(), SSL_MODE_RELEASE_BUFFERS);
    return context;
}

TlsContext load_client_context(std::string_view also_trusted) {
    TlsContext context = unwrap(new_context());
    // Makes the handshake fail on an untrusted certificate. Which host it must be for is set on
    // each session, in Socket::connect_tls.
    SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context.get());
    if (!also_trusted.empty()) {
        for (const Certificate& certificate : unwrap(read_certificates(also_trusted))) {
            // The store takes its own reference, so the handle can free its one.
            X509_STORE_add_cert(SSL_CTX_get_cert_store(context.get()), certificate.get());
        }
    }
    return context;
}

TlsContext shared_client_context(const std::string& also_trusted) {
    struct Loaded {
        std::mutex mutex;
        std::map<std::string, TlsContext> contexts;
    };
    static Loaded& loaded = *new Loaded; // outlives the blocking threads
    // Held while loading too, so a second caller waits for the context instead of loading it
    // again. If loading throws, the map keeps a null entry and the next call tries again.
    const std::scoped_lock lock(loaded.mutex);
    TlsContext& context = loaded.contexts[also_trusted];
    if (!context) {
        context = load_client_context(also_trusted);
    }
    return context;
}

} // namespace

Result<TlsContext> server_tls_context(std::string_view certificate_chain, std::string_view private_key) {
    const auto chain = read_certificates(certificate_chain);
    if (!chain) {
        return fail(chain.error());
    }
    const auto key = read_private_key(private_key);
    if (!key) {
        return fail(key.error());
    }
    auto context = new_context();
    if (!context) {
        return context;
    }
    // The first certificate must be the server's own and match the key, or this call fails. The
    // rest are sent along as its issuers, in the order given.
    bool accepted = SSL_CTX_use_cert_and_key(context->get(), chain->front().get(), key->get(), nullptr, 1) == 1;
    for (const Certificate& issuer : std::span(*chain).subspan(1)) {
        accepted = accepted && SSL_CTX_add1_chain_cert(context->get(), issuer.get()) == 1;
    }
    return accepted ? context : fail(tls_error());
}

Async<TlsContext> client_tls_context(std::string also_trusted) {
    return run_blocking([also_trusted = std::move(also_trusted)] { return shared_client_context(also_trusted); });
}

Error tls_error() {
    // The error queue belongs to the thread, so this must run on the one where the call failed,
    // before another OpenSSL call. With an empty queue there is no reason, as when the peer closes
    // during the handshake.
    const char* reason = ERR_reason_error_string(ERR_peek_last_error());
    ERR_clear_error();
    return Error(fmt::format("TLS: {}", reason ? reason : "the connection was closed"));
}

} // namespace tallowick::http
