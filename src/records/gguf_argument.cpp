#include "records/gguf_argument.hpp"

#include "platform/base/text.hpp"
#include "records/characters.hpp"

namespace tallowick {
namespace {

constexpr std::string_view extension = ".gguf";

std::string_view without_extensions(std::string_view file) {
    while (file.ends_with(extension)) {
        file.remove_suffix(extension.size());
    }
    return file;
}

/// Judged by the rules of Windows too, so that a value means the same on every system.
bool is_bare_file_name(std::string_view file) {
    const bool has_drive = file.size() >= 2 && is_letter_char(file[0]) && file[1] == ':';
    return !has_drive && !file.contains('/') && !file.contains('\\');
}

Result<Config> embedded_config(std::string_view alias, Profile profile, std::string_view file) {
    if (is_blank(alias) || !file.ends_with(extension) || !is_bare_file_name(file)) {
        return fail("Select a GGUF file from models/");
    }
    return Config{
        .alias = std::string(alias),
        .profile = profile,
        .name = default_peer_alias(),
        .model = std::string(file),
        .engine = Engine::Embedded,
    };
}

} // namespace

Result<Config> parse_gguf_arg(std::string_view value) {
    const auto alias_and_rest = split_first(value, ':');
    if (!alias_and_rest) {
        return embedded_config(without_extensions(value), Profile::General, value);
    }
    const auto profile_and_file = split_first(alias_and_rest->second, ':');
    if (!profile_and_file) {
        return fail("Expected FILE or ALIAS:PROFILE:FILE");
    }
    const auto [name, file] = *profile_and_file;
    for (const Profile profile : profiles) {
        if (equal_ignoring_ascii_case(name, profile_name(profile))) {
            return embedded_config(alias_and_rest->first, profile, file);
        }
    }
    return fail("invalid variant: {}", name);
}

} // namespace tallowick
