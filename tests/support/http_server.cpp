#include "support/http_server.hpp"

#include "platform/base/c_handle.hpp"
#include "platform/runtime/task.hpp"

#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace tallowick {
namespace {

std::string pem_of(const std::function<void(BIO*)>& write) {
    const CHandle<BIO, BIO_free> memory(BIO_new(BIO_s_mem()));
    write(memory.get());
    char* text = nullptr;
    const long size = BIO_get_mem_data(memory.get(), &text);
    return {text, text + size};
}

} // namespace

Identity make_identity(const std::string& subject, int days) {
    constexpr long day = 24 * 60 * 60;
    const CHandle<EVP_PKEY, EVP_PKEY_free> key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    const CHandle<X509, X509_free> certificate(X509_new());
    X509* x509 = certificate.get();
    X509_set_version(x509, X509_VERSION_3);
    X509_gmtime_adj(X509_getm_notBefore(x509), -30 * day);
    X509_gmtime_adj(X509_getm_notAfter(x509), days * day);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x509), "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(subject.c_str()), -1, -1, 0);
    X509_set_issuer_name(x509, X509_get_subject_name(x509));
    X509_set_pubkey(x509, key.get());
    const CHandle<X509_EXTENSION, X509_EXTENSION_free> names(
        X509V3_EXT_conf_nid(nullptr, nullptr, NID_subject_alt_name, subject.c_str()));
    X509_add_ext(x509, names.get(), -1);
    X509_sign(x509, key.get(), EVP_sha256());
    return {
        pem_of([&](BIO* out) { PEM_write_bio_X509(out, x509); }),
        pem_of([&](BIO* out) { PEM_write_bio_PrivateKey(out, key.get(), nullptr, nullptr, 0, nullptr, nullptr); }),
    };
}

std::string start_server(http::Router router, http::ServerSettings settings) {
    TcpListener listener = unwrap(TcpListener::bind({}));
    std::string address = to_string(listener.address());
    spawn(http::serve(std::move(listener), std::move(router), std::move(settings)), Placement::any_thread);
    return address;
}

std::string start_server(http::Router router, const Identity& identity) {
    return start_server(std::move(router),
                        {.tls = unwrap(http::server_tls_context(identity.certificate, identity.key))});
}

} // namespace tallowick
