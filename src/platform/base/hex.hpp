#pragma once

#include "platform/base/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

/// The value of one hexadecimal digit of either case.
std::optional<unsigned> hex_digit(char c);

/// Two lower-case digits for each byte.
std::string to_hex(std::string_view bytes);
Result<std::string> from_hex(std::string_view text);

/// Decodes %XX escapes. A percent sign that starts no escape stands for itself.
std::string percent_decode(std::string_view text);

} // namespace tallowick
