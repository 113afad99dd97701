#pragma once

#include <string>
#include <string_view>

namespace tallowick {

/// The 32 bytes of the SHA-256 digest.
std::string sha256(std::string_view bytes);

/// Compares in a time that tells nothing of where the two differ.
bool equal_secrets(std::string_view a, std::string_view b);

/// Overwrites the bytes with zeros in a way that the compiler keeps.
void wipe(std::string& secret);

} // namespace tallowick
