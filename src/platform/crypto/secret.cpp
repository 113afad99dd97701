/*
 * Hashes, compares and wipes secrets with libsodium.
 */
#include "platform/crypto/secret.hpp"

#include "platform/crypto/sodium_init.hpp"

namespace tallowick {

std::string sha256(std::string_view bytes) {
    prepare_sodium();
    std::string digest(crypto_hash_sha256_BYTES, '\0');
    crypto_hash_sha256(reinterpret_cast<unsigned char*>(digest.data()),
                       reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    return digest;
}

// Both digests have 32 bytes whatever the inputs, so one fixed length serves the comparison, and
// the temporaries live until it returns.
bool equal_secrets(std::string_view a, std::string_view b) {
    // Comparing digests hides the length too, which matters for a password.
    return sodium_memcmp(sha256(a).data(), sha256(b).data(), crypto_hash_sha256_BYTES) == 0;
}

// The string keeps its length and holds zeros afterwards.
void wipe(std::string& secret) {
    sodium_memzero(secret.data(), secret.size());
}

} // namespace tallowick
