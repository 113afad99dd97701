#pragma once

#include "platform/base/error.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace tallowick {

/// Of a display name, a room's name and a team set's name.
inline constexpr std::size_t max_name_characters = 80;

/// The rule for names: not blank, no control character, and no more characters than the limit, blanks included.
bool valid_text(std::string_view text, std::size_t max_characters);

/// The rule for a transcript line and its speaker's label, which may be empty. Fails with "badInput".
Result<> check_text_input(std::string_view body, std::string_view speaker);

/// The form in which user names are stored and compared: trimmed, with ASCII letters in lower case.
std::string normal_username(std::string_view username);

} // namespace tallowick
