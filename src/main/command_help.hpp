#pragma once

#include "main/command.hpp"

#include <string>
#include <string_view>

namespace tallowick {

/// "--name <VALUE>", or "--name" for a flag.
std::string option_label(const Option& option);
std::string positional_label(const Positional& positional);

/// `path` is how the command is reached, such as "tallowick bridge".
std::string usage_line(const Command& command, std::string_view path);
std::string help_text(const Command& command, std::string_view path);

} // namespace tallowick
