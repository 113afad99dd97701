#pragma once

#include <optional>
#include <string_view>
#include <vector>

// The grammar of a command line, as data. Parsing and help both follow from it.
namespace tallowick {

enum class Occurs { at_most_once, once, any_number, at_least_once };

struct Option {
    /// As it is typed, with its two dashes.
    std::string_view name;
    /// Empty for a flag.
    std::string_view value_name;
    Occurs occurs = Occurs::at_most_once;
    std::optional<std::string_view> default_value;
    /// The environment variable that stands in when the option is not given.
    std::string_view variable;
    /// Accepted in place of the name, and not shown.
    std::string_view alias;
    /// Also accepted after any subcommand.
    bool global = false;
    std::string_view help;
};

struct Positional {
    std::string_view name;
    /// `at_least_once` for a last one that takes all the rest.
    Occurs occurs = Occurs::once;
};

struct Command {
    std::string_view name;
    std::string_view about;
    /// When not empty, the command has a version option.
    std::string_view version;
    bool hidden = false;
    std::vector<Option> options;
    std::vector<Positional> positionals;
    /// When there are any, one of them is required.
    std::vector<Command> subcommands;
};

} // namespace tallowick
