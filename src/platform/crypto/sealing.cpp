/*
 * Encrypts and authenticates messages with libsodium. Sealing puts a new random nonce in front of
 * each message and unsealing reads it from there, so a caller has to supply only the same key and
 * associated data again.
 */
#include "platform/crypto/sealing.hpp"

#include "platform/crypto/random.hpp"
#include "platform/crypto/sodium_init.hpp"

namespace tallowick {
namespace {

constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
// The header gives these sizes as plain numbers; a mismatch with the library stops the build here.
static_assert(sealing_key_size == crypto_aead_xchacha20poly1305_ietf_KEYBYTES);
static_assert(sealing_overhead == nonce_size + crypto_aead_xchacha20poly1305_ietf_ABYTES);

const unsigned char* input(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

unsigned char* output(std::string& bytes) {
    return reinterpret_cast<unsigned char*>(bytes.data());
}

} // namespace

std::optional<std::string> seal(std::string_view key, std::string_view associated, std::string_view plaintext) {
    if (key.size() != sealing_key_size) {
        return std::nullopt;
    }
    std::string sealed = random_bytes(nonce_size);
    // Growing keeps the nonce in front. A plaintext of 5 bytes gives 45: 24 of nonce, 5 of
    // ciphertext and 16 of tag.
    sealed.resize(plaintext.size() + sealing_overhead);
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(output(sealed) + nonce_size, nullptr, input(plaintext),
                                                   plaintext.size(), input(associated), associated.size(), nullptr,
                                                   input(sealed), input(key)) != 0) {
        return std::nullopt;
    }
    return sealed;
}

std::optional<std::string> unseal(std::string_view key, std::string_view associated, std::string_view sealed) {
    // The subtraction below would wrap for a shorter message. Exactly 40 bytes is a sealed empty
    // text.
    if (key.size() != sealing_key_size || sealed.size() < sealing_overhead) {
        return std::nullopt;
    }
    // Needed here because unsealing draws no random bytes; for seal, random_bytes does it.
    prepare_sodium();
    std::string plaintext(sealed.size() - sealing_overhead, '\0');
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(output(plaintext), nullptr, nullptr, input(sealed) + nonce_size,
                                                   sealed.size() - nonce_size, input(associated), associated.size(),
                                                   input(sealed), input(key)) != 0) {
        return std::nullopt;
    }
    return plaintext;
}

} // namespace tallowick
