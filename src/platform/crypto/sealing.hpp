#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// XChaCha20-Poly1305. A sealed message is a random 24-byte nonce, the ciphertext, and the 16-byte tag.
namespace tallowick {

inline constexpr std::size_t sealing_key_size = 32;
inline constexpr std::size_t sealing_overhead = 24 + 16;

/// Gives nothing when the key has the wrong size or the cipher fails.
std::optional<std::string> seal(std::string_view key, std::string_view associated, std::string_view plaintext);

/// Gives nothing unless key, associated data and message are all exactly those of `seal`.
std::optional<std::string> unseal(std::string_view key, std::string_view associated, std::string_view sealed);

} // namespace tallowick
