/*
 * Converts between bytes and hexadecimal digits, and decodes percent escapes on top of that. Both
 * decoders have hex_digit accept every digit before they dereference a result.
 */
#include "platform/base/hex.hpp"

namespace tallowick {

std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return std::nullopt;
}

std::string to_hex(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const char byte : bytes) {
        // The mask drops the sign bits that a negative char brings down in the shift: 0xE9 gives
        // 'e', then '9'.
        text += digits[byte >> 4 & 0xF];
        text += digits[byte & 0xF];
    }
    return text;
}

Result<std::string> from_hex(std::string_view text) {
    if (text.size() % 2 != 0) {
        return fail("Odd number of digits");
    }
    // Checked first, so that a refused key leaves no half-decoded copy behind.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!hex_digit(text[i])) {
            const bool printable = text[i] >= ' ' && text[i] <= '~';
            return fail("Invalid character '{}' at position {}",
                        printable ? std::string(1, text[i]) : "\\x" + to_hex(text.substr(i, 1)), i);
        }
    }
    std::string bytes(text.size() / 2, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(*hex_digit(text[2 * i]) << 4 | *hex_digit(text[2 * i + 1]));
    }
    return bytes;
}

std::string percent_decode(std::string_view text) {
    std::string decoded;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be present, so "%4" at the end is copied as it stands. These checks
        // also ensure that from_hex succeeds.
        if (text[i] == '%' && i + 2 < text.size() && hex_digit(text[i + 1]) && hex_digit(text[i + 2])) {
            decoded += *from_hex(text.substr(i + 1, 2));
            // With the loop's own step this passes the whole escape, so its result is not decoded
            // again: "%2541" gives "%41".
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

} // namespace tallowick
