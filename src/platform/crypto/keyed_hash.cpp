/*
 * Fills the process-wide hash key from libsodium's random generator while static objects are being
 * initialized.
 */
#include "platform/crypto/keyed_hash.hpp"

#include "platform/crypto/sodium_init.hpp"

namespace tallowick {
namespace {

SipKey drawn_key() {
    prepare_sodium();
    SipKey key;
    randombytes_buf(key.data(), sizeof key);
    return key;
}

} // namespace

const SipKey process_hash_key = drawn_key();

} // namespace tallowick
