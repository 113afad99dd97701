#include "main/command_help.hpp"

#include "platform/base/text.hpp"

#include <fmt/core.h>

#include <algorithm>

namespace tallowick {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

std::string section(std::string_view title, const Rows& rows) {
    std::size_t width = 0;
    for (const auto& [label, text] : rows) {
        width = std::max(width, label.size());
    }
    std::string lines = fmt::format("\n\n{}:", title);
    for (const auto& [label, text] : rows) {
        lines += text.empty() ? fmt::format("\n  {}", label) : fmt::format("\n  {:{}}  {}", label, width, text);
    }
    return lines;
}

std::string describe(const Option& option) {
    std::string text(option.help);
    if (!option.variable.empty()) {
        text += fmt::format(" [env: {}]", option.variable);
    }
    if (!option.default_value.value_or("").empty()) {
        text += fmt::format(" [default: {}]", *option.default_value);
    }
    return std::string(trim(text));
}

Rows subcommand_rows(const Command& command) {
    Rows rows;
    for (const Command& subcommand : command.subcommands) {
        if (!subcommand.hidden) {
            rows.emplace_back(subcommand.name, subcommand.about);
        }
    }
    rows.emplace_back("help", "Show this text, or that of a command");
    return rows;
}

Rows option_rows(const Command& command) {
    Rows rows;
    for (const Option& option : command.options) {
        rows.emplace_back("    " + option_label(option), describe(option));
    }
    rows.emplace_back("-h, --help", "Show this text");
    if (!command.version.empty()) {
        rows.emplace_back("-V, --version", "Show the version");
    }
    return rows;
}

} // namespace

std::string option_label(const Option& option) {
    return option.value_name.empty() ? std::string(option.name)
                                     : fmt::format("{} <{}>", option.name, option.value_name);
}

std::string positional_label(const Positional& positional) {
    return fmt::format("<{}>{}", positional.name, positional.occurs == Occurs::at_least_once ? "..." : "");
}

std::string usage_line(const Command& command, std::string_view path) {
    std::string line = fmt::format("Usage: {} [OPTIONS]", path);
    for (const Option& option : command.options) {
        line += option.occurs == Occurs::once ? " " + option_label(option) : "";
    }
    for (const Positional& positional : command.positionals) {
        line += " " + positional_label(positional);
    }
    return command.subcommands.empty() ? line : line + " <COMMAND>";
}

std::string help_text(const Command& command, std::string_view path) {
    std::string text = command.about.empty() ? "" : fmt::format("{}\n\n", command.about);
    text += usage_line(command, path);
    if (!command.subcommands.empty()) {
        text += section("Commands", subcommand_rows(command));
    }
    return text + section("Options", option_rows(command));
}

} // namespace tallowick
