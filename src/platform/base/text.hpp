#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tallowick {

/// The first character of a text. Bytes that are not UTF-8 give U+FFFD, and `size` says how many to skip.
struct Scalar {
    char32_t value;
    std::size_t size;
    bool valid;
};

/// `text` must not be empty.
Scalar first_scalar(std::string_view text);
void append_utf8(std::string& text, char32_t scalar);

bool is_utf8(std::string_view bytes);
/// The bytes as text, with U+FFFD in place of each invalid sequence.
std::string to_utf8_lossy(std::string_view bytes);
/// The number of Unicode scalar values in valid UTF-8.
std::size_t count_scalars(std::string_view text);

/// White space as Unicode defines it.
bool is_white_space(char32_t scalar);
std::string_view trim(std::string_view text);
bool is_blank(std::string_view text);

std::string to_ascii_lower(std::string_view text);
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

/// Every part between separators, empty ones included.
std::vector<std::string_view> split(std::string_view text, char separator);

using TextPair = std::pair<std::string_view, std::string_view>;
/// What stands before and after the first separator.
std::optional<TextPair> split_first(std::string_view text, char separator);
/// What stands before and after the last separator.
std::optional<TextPair> split_last(std::string_view text, char separator);

} // namespace tallowick
