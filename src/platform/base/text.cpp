/*
 * Decodes, checks and repairs UTF-8, and trims, compares and splits text. The decoding is done by
 * first_scalar, which is_utf8, to_utf8_lossy and trim apply to a view that they shorten by the
 * size it returns. That size is at least 1 even for bad input, so their loops end. Trimming and
 * splitting return views into the caller's text, which must outlive them.
 */
#include "platform/base/text.hpp"

#include <algorithm>

namespace tallowick {
namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_continuation(char byte) {
    return (byte & 0xC0) == 0x80;
}

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Leaves out the one byte at the position, which is the separator. A failed find passes npos and
// so gives no pair.
std::optional<TextPair> split_at(std::string_view text, std::size_t position) {
    if (position == std::string_view::npos) {
        return std::nullopt;
    }
    return TextPair{text.substr(0, position), text.substr(position + 1)};
}

} // namespace

Scalar first_scalar(std::string_view text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead < 0x80) {
        return {lead, 1, true};
    }
    // 0x80 to 0xBF can only continue a character, 0xC0 and 0xC1 could only start overlong forms,
    // and a lead above 0xF4 would pass U+10FFFF.
    if (lead < 0xC2 || lead > 0xF4) {
        return {replacement_character, 1, false};
    }
    const std::size_t size = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    // Narrowing the second byte's range rules out overlong forms, surrogates and values past U+10FFFF.
    unsigned lowest = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
    unsigned highest = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    // Keeps the lead byte's 5, 4 or 3 value bits for a size of 2, 3 or 4. The bytes E2 82 AC give
    // 0x2, then 0x82, then 0x20AC.
    char32_t value = lead & (0x7FU >> size);
    for (std::size_t i = 1; i < size; ++i) {
        // A missing byte reads as 0, which is below every allowed range, so a character cut off by
        // the end fails like one with a wrong byte.
        const unsigned byte = i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
        if (byte < lowest || byte > highest) {
            // Skips only the bytes that fitted, as the one that did not may start a character: E2
            // 82 41 gives one U+FFFD, then 'A'.
            return {replacement_character, i, false};
        }
        value = value << 6 | (byte & 0x3F);
        // The narrowed range holds for the second byte alone.
        lowest = 0x80;
        highest = 0xBF;
    }
    return {value, size, true};
}

void append_utf8(std::string& text, char32_t scalar) {
    if (scalar < 0x80) {
        text += static_cast<char>(scalar);
        return;
    }
    const int continuations = scalar < 0x800 ? 1 : scalar < 0x10000 ? 2 : 3;
    // The shift leaves the length marker in the low byte, 0xC0, 0xE0 or 0xF0 for 1, 2 or 3
    // continuations, and the cast drops what is above it.
    text += static_cast<char>(0xFF80U >> continuations | scalar >> (6 * continuations));
    for (int i = continuations - 1; i >= 0; --i) {
        text += static_cast<char>(0x80 | (scalar >> (6 * i) & 0x3F));
    }
}

bool is_utf8(std::string_view bytes) {
    while (!bytes.empty()) {
        // Most text is ASCII: step over a run of it without decoding each byte.
        const auto ascii_end = std::ranges::find_if(bytes, [](unsigned char byte) { return byte >= 0x80; });
        bytes.remove_prefix(static_cast<std::size_t>(ascii_end - bytes.begin()));
        if (bytes.empty()) {
            break;
        }
        const Scalar scalar = first_scalar(bytes);
        if (!scalar.valid) {
            return false;
        }
        bytes.remove_prefix(scalar.size);
    }
    return true;
}

std::string to_utf8_lossy(std::string_view bytes) {
    std::string text;
    // Enough for valid input. A replacement takes three bytes, so invalid input may make the
    // string grow.
    text.reserve(bytes.size());
    while (!bytes.empty()) {
        const Scalar scalar = first_scalar(bytes);
        append_utf8(text, scalar.value);
        bytes.remove_prefix(scalar.size);
    }
    return text;
}

std::size_t count_scalars(std::string_view text) {
    // A valid character has exactly one byte that is not a continuation, so counting those counts
    // characters.
    return text.size() - static_cast<std::size_t>(std::ranges::count_if(text, is_continuation));
}

bool is_white_space(char32_t scalar) {
    return (scalar >= 0x09 && scalar <= 0x0D) || scalar == 0x20 || scalar == 0x85 || scalar == 0xA0 ||
           scalar == 0x1680 || (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x2028 || scalar == 0x2029 ||
           scalar == 0x202F || scalar == 0x205F || scalar == 0x3000;
}

std::string_view trim(std::string_view text) {
    while (!text.empty()) {
        const Scalar first = first_scalar(text);
        if (!is_white_space(first.value)) {
            break;
        }
        text.remove_prefix(first.size);
    }
    while (!text.empty()) {
        std::size_t start = text.size() - 1;
        // Steps back to where the last character starts, since first_scalar can only decode
        // forwards.
        while (start > 0 && is_continuation(text[start])) {
            --start;
        }
        const Scalar last = first_scalar(text.substr(start));
        // The character must also reach the end. For a space followed by a stray 0x80, start falls
        // on the space, whose size of 1 stops short, so nothing is cut.
        if (!is_white_space(last.value) || start + last.size != text.size()) {
            break;
        }
        text.remove_suffix(last.size);
    }
    return text;
}

bool is_blank(std::string_view text) {
    return trim(text).empty();
}

std::string to_ascii_lower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), ascii_lower);
    return lower;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, {}, ascii_lower, ascii_lower);
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (const auto pair = split_first(text, separator)) {
        parts.push_back(pair->first);
        text = pair->second;
    }
    // What follows the last separator is a part even when empty: "a," gives "a" and "", and an
    // empty text gives one empty part.
    parts.push_back(text);
    return parts;
}

std::optional<TextPair> split_first(std::string_view text, char separator) {
    return split_at(text, text.find(separator));
}

std::optional<TextPair> split_last(std::string_view text, char separator) {
    return split_at(text, text.rfind(separator));
}

} // namespace tallowick
