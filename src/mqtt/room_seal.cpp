#include "mqtt/room_seal.hpp"

#include "platform/base/hex.hpp"
#include "platform/base/scope_exit.hpp"
#include "platform/crypto/sealing.hpp"
#include "platform/crypto/secret.hpp"

#include <algorithm>
#include <chrono>

namespace tallowick {
namespace {

/// Calls `seal` or `unseal` with the key's bytes, which are wiped on every way out.
Result<std::string> with_key(decltype(seal)& cipher, std::string_view key, std::string_view topic,
                             std::string_view input, const char* failure) {
    Result<std::string> bytes = room_key_bytes(key);
    if (!bytes) {
        return bytes;
    }
    const ScopeExit forget([&bytes] { wipe(*bytes); });
    std::optional<std::string> output = cipher(*bytes, topic, input);
    if (!output) {
        return fail(Error(failure));
    }
    return *std::move(output);
}

} // namespace

Result<std::string> room_key_bytes(std::string_view key) {
    Result<std::string> bytes = from_hex(key);
    if (bytes && bytes->size() != sealing_key_size) {
        wipe(*bytes);
        return fail("Invalid room key");
    }
    return bytes;
}

Result<std::string> room_seal(std::string_view key, std::string_view topic, std::string_view plaintext) {
    return with_key(seal, key, topic, plaintext, "Encryption failed");
}

Result<std::string> room_open(std::string_view key, std::string_view topic, std::string_view payload) {
    if (payload.size() < sealing_overhead) {
        return fail("Invalid packet");
    }
    return with_key(unseal, key, topic, payload, "Authentication failed");
}

Result<std::string> room_message(std::string_view key, std::string_view topic, std::string_view plaintext,
                                 std::string_view prefix) {
    Result<std::string> message = room_seal(key, topic, plaintext);
    if (message && message->insert(0, prefix).size() > max_message_size) {
        return fail("Payload too large");
    }
    return message;
}

std::uint64_t unix_now_secs() {
    const auto since_1970 = std::chrono::system_clock::now().time_since_epoch();
    return std::max<std::int64_t>(std::chrono::duration_cast<std::chrono::seconds>(since_1970).count(), 0);
}

} // namespace tallowick
