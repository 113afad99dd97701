/*
 * Writes and reads the one-line file that carries a console's port and secret. Both directions
 * rely on the same leading marker: writing replaces only a file that starts with it, and reading
 * turns down one that does not.
 */
#include "bridge/access_file.hpp"

#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "platform/os/file.hpp"
#include "platform/os/private_file.hpp"

#include <filesystem>

namespace tallowick {
namespace {

constexpr std::string_view magic = "tallowick-v1 ";

Result<std::string> read_text_file(const std::string& path) {
    Result<std::string> content = read_file(path);
    if (content && !is_utf8(*content)) {
        return fail("The file is not valid UTF-8");
    }
    return content;
}

} // namespace

Result<> write_bridge_file(const std::string& path, const BridgeAccess& access) {
    std::error_code failure;
    // A file that does not exist is no failure; `failure` is set when the path cannot be examined.
    const bool present = std::filesystem::exists(path, failure);
    if (failure) {
        return fail(os_error(failure.value()));
    }
    if (present) {
        const auto old = read_text_file(path);
        if (!old) {
            return fail(old.error());
        }
        if (!old->starts_with(magic)) {
            return fail("Refusing to overwrite an unrelated file");
        }
    }
    // If no file was seen, the write must create one, so a file that has turned up since the check
    // is not replaced unread.
    return write_private_file(path, fmt::format("{}{} {}\n", magic, access.port, access.secret),
                              present ? IfPresent::replace : IfPresent::fail);
}

Result<BridgeAccess> read_bridge_file(const std::string& path) {
    const auto text = read_text_file(path);
    if (!text) {
        return fail(Error("Start a local peer with --bridge first", text.error()));
    }
    // From `tallowick-v1 8080 abc` and its line end, the marker and the outer blanks are dropped,
    // and `8080 abc` splits into port and secret.
    const auto fields =
        text->starts_with(magic) ? split_first(trim(std::string_view(*text).substr(magic.size())), ' ') : std::nullopt;
    if (!fields) {
        return fail("Invalid bridge file");
    }
    const auto port = parse_unsigned<std::uint16_t>(fields->first);
    if (!port) {
        return fail(port.error());
    }
    return BridgeAccess{*port, std::string(fields->second)};
}

} // namespace tallowick
