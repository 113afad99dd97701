/*
 * Draws random bytes through libsodium, preparing the library before each draw, and writes them as
 * hexadecimal for the text forms.
 */
#include "platform/crypto/random.hpp"

#include "platform/base/hex.hpp"
#include "platform/crypto/sodium_init.hpp"

namespace tallowick {

std::string random_bytes(std::size_t count) {
    prepare_sodium();
    std::string bytes(count, '\0');
    randombytes_buf(bytes.data(), bytes.size());
    return bytes;
}

std::string random_hex128() {
    return to_hex(random_bytes(16));
}

std::string random_hex256() {
    return to_hex(random_bytes(32));
}

} // namespace tallowick
