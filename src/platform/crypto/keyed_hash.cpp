#include "platform/crypto/keyed_hash.hpp"

#include "platform/crypto/sodium_init.hpp"

#include <array>

namespace tallowick {
namespace {

using HashKey = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

const HashKey& process_key() {
    static const HashKey key = [] {
        prepare_sodium();
        HashKey drawn;
        crypto_shorthash_keygen(drawn.data());
        return drawn;
    }();
    return key;
}

} // namespace

std::uint64_t keyed_hash(std::string_view text) {
    static_assert(crypto_shorthash_BYTES == sizeof(std::uint64_t));
    std::uint64_t hash = 0;
    crypto_shorthash(reinterpret_cast<unsigned char*>(&hash), reinterpret_cast<const unsigned char*>(text.data()),
                     text.size(), process_key().data());
    return hash;
}

} // namespace tallowick
