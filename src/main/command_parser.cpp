#include "main/command_parser.hpp"

#include "main/command_help.hpp"
#include "platform/os/environment.hpp"

#include <boost/program_options/options_description.hpp>
#include <boost/program_options/parsers.hpp>

#include <algorithm>

namespace tallowick {
namespace {

namespace po = boost::program_options;
using Words = std::span<const std::string>;

/// One command on the way down to the chosen one, with the global options that it inherits.
struct Level {
    Command command;
    std::string path;

    [[noreturn]] void refuse(std::string_view reason) const {
        throw EarlyExit{true,
                        fmt::format("error: {}\n\n{}\n\nTry '{} --help'.", reason, usage_line(command, path), path)};
    }

    const Option* find_option(std::string_view name) const {
        const auto is_named = [name](const Option& o) { return o.name == name || (!name.empty() && o.alias == name); };
        const auto option = std::ranges::find_if(command.options, is_named);
        return option == command.options.end() ? nullptr : &*option;
    }

    Level descend(std::string_view name) const {
        const auto subcommand = std::ranges::find(command.subcommands, name, &Command::name);
        if (subcommand == command.subcommands.end()) {
            refuse(fmt::format("there is no command '{}'", name));
        }
        Level next{*subcommand, fmt::format("{} {}", path, name)};
        std::ranges::copy_if(command.options, std::back_inserter(next.command.options), &Option::global);
        return next;
    }
};

/// How many words come before the name of the subcommand.
std::size_t count_own_words(const Level& level, Words words) {
    if (level.command.subcommands.empty()) {
        return words.size();
    }
    std::size_t count = 0;
    while (count < words.size() && words[count].starts_with('-')) {
        const Option* option = level.find_option(words[count]);
        count += option && !option->value_name.empty() ? 2 : 1;
    }
    return std::min(count, words.size());
}

std::vector<po::option> tokenize(const Level& level, Words words) {
    po::options_description known;
    known.add_options()("help,h", "");
    if (!level.command.version.empty()) {
        known.add_options()("version,V", "");
    }
    for (const Option& option : level.command.options) {
        for (const std::string_view name : {option.name, option.alias}) {
            if (!name.empty()) {
                known.add_options()(std::string(name.substr(2)).c_str(),
                                    new po::untyped_value(option.value_name.empty()));
            }
        }
    }
    // Boost refuses "--name=", which is an ordinary way to give an empty value.
    const auto empty_value = [&level](std::vector<std::string>& rest) {
        const std::string word = rest.front();
        if (!word.ends_with('=') || !level.find_option(word.substr(0, word.size() - 1))) {
            return std::vector<po::option>();
        }
        rest.erase(rest.begin());
        return std::vector{po::option(word.substr(2, word.size() - 3), {""})};
    };
    try {
        return po::command_line_parser({words.begin(), words.end()})
            .options(known)
            .style(po::command_line_style::unix_style ^ po::command_line_style::allow_guessing)
            .extra_style_parser(empty_value)
            .run()
            .options;
    } catch (const po::error& error) {
        level.refuse(error.what());
    }
}

void take_option(const Level& level, const po::option& given, Matches& matches) {
    if (given.string_key == "help") {
        throw EarlyExit{false, help_text(level.command, level.path)};
    }
    if (given.string_key == "version") {
        throw EarlyExit{false, fmt::format("{} {}", level.path, level.command.version)};
    }
    const Option& option = *level.find_option("--" + given.string_key);
    if (given.original_tokens.size() > 1 && given.original_tokens[1].starts_with("--")) {
        level.refuse(fmt::format("'{}' needs a value", option_label(option)));
    }
    std::vector<std::string>& values = matches.values[option.name];
    if (!values.empty() && option.occurs != Occurs::any_number) {
        level.refuse(fmt::format("'{}' can be given only once", option_label(option)));
    }
    values.push_back(given.value.empty() ? "" : given.value.front());
}

void take_positionals(const Level& level, Words words, Matches& matches) {
    for (const Positional& positional : level.command.positionals) {
        if (words.empty()) {
            level.refuse(fmt::format("'{}' is missing", positional_label(positional)));
        }
        const Words taken = positional.occurs == Occurs::at_least_once ? words : words.first(1);
        matches.values[positional.name].assign(taken.begin(), taken.end());
        words = words.subspan(taken.size());
    }
    if (!words.empty()) {
        level.refuse(fmt::format("unexpected argument '{}'", words.front()));
    }
}

void fill_in_absent(const Level& level, Matches& matches) {
    for (const Option& option : level.command.options) {
        if (matches.values.contains(option.name)) {
            continue;
        }
        if (auto value = option.variable.empty() ? std::nullopt : env_bytes(option.variable)) {
            matches.values[option.name] = {*std::move(value)};
        } else if (option.default_value) {
            matches.values[option.name] = {std::string(*option.default_value)};
        } else if (option.occurs == Occurs::once) {
            level.refuse(fmt::format("'{}' is missing", option_label(option)));
        }
    }
}

[[noreturn]] void show_help(Level level, Words subcommands) {
    for (const std::string& name : subcommands) {
        level = level.descend(name);
    }
    throw EarlyExit{false, help_text(level.command, level.path)};
}

void parse_level(const Level& level, Words words, Matches& matches) {
    const std::size_t own = count_own_words(level, words);
    std::vector<std::string> positionals;
    for (const po::option& given : tokenize(level, words.first(own))) {
        if (given.string_key.empty()) {
            positionals.push_back(given.original_tokens.front());
        } else {
            take_option(level, given, matches);
        }
    }
    take_positionals(level, positionals, matches);

    if (!level.command.subcommands.empty()) {
        if (own == words.size()) {
            throw EarlyExit{true, help_text(level.command, level.path)};
        }
        if (words[own] == "help") {
            show_help(level, words.subspan(own + 1));
        }
        const Level next = level.descend(words[own]);
        matches.subcommands.push_back(next.command.name);
        parse_level(next, words.subspan(own + 1), matches);
    }
    // Last, since a global option may still have come after a subcommand.
    fill_in_absent(level, matches);
}

} // namespace

std::expected<Matches, EarlyExit> parse_command(const Command& command, Words arguments) {
    try {
        Matches matches;
        parse_level({command, std::string(command.name)}, arguments, matches);
        return matches;
    } catch (const EarlyExit& exit) {
        return std::unexpected(exit);
    }
}

} // namespace tallowick
