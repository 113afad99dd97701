#pragma once

#include <algorithm>
#include <string_view>

// Byte classes for outside text that goes into paths, headers and identifiers. No byte beyond ASCII is in any.
namespace tallowick {

constexpr bool is_letter_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

constexpr bool is_name_char(char c) {
    return is_letter_char(c) || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_';
}

constexpr bool is_hex_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

constexpr bool is_key_char(char c) {
    return c >= '!' && c <= '~';
}

/// The form of an instance and of a ticket.
constexpr bool is_hex128(std::string_view text) {
    return text.size() == 32 && std::ranges::all_of(text, is_hex_char);
}

/// The form of a session token and of a sealing key.
constexpr bool is_hex256(std::string_view text) {
    return text.size() == 64 && std::ranges::all_of(text, is_hex_char);
}

} // namespace tallowick
