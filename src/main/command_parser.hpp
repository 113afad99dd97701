#pragma once

#include "main/command.hpp"

#include <expected>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace tallowick {

/// What an accepted command line holds. It refers to the texts of its `Command`.
struct Matches {
    /// The names of the chosen subcommands, outermost first.
    std::vector<std::string_view> subcommands;
    /// By the name of an option or a positional: what was typed, else its variable, else its default.
    /// A flag that was given has one empty value.
    std::map<std::string_view, std::vector<std::string>> values;
};

/// The end of a command line that runs nothing.
struct EarlyExit {
    /// A refusal goes to standard error; the help or the version, when asked for, to standard output.
    bool refused;
    std::string text;
};

/// Checks the form of `arguments`, which do not include the program's name. Values stay exactly as they were typed.
std::expected<Matches, EarlyExit> parse_command(const Command& command, std::span<const std::string> arguments);

} // namespace tallowick
