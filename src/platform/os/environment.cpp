/*
 * Looks up environment variables as raw bytes or as checked UTF-8; the text lookup builds on the
 * byte lookup, and a wrapper puts a name on its error.
 */
#include "platform/os/environment.hpp"

#include "platform/base/text.hpp"

#include <cstdlib>

namespace tallowick {

std::optional<std::string> env_bytes(std::string_view name) {
    // `getenv` needs a terminated string, which a view does not promise.
    const char* value = std::getenv(std::string(name).c_str());
    return value ? std::optional<std::string>(value) : std::nullopt;
}

Result<std::string> env_text(std::string_view name) {
    auto value = env_bytes(name);
    if (!value) {
        return fail("environment variable not found");
    }
    if (!is_utf8(*value)) {
        return fail("environment variable was not valid unicode");
    }
    return *std::move(value);
}

Result<std::string> missing_context(Result<std::string> value, std::string_view name) {
    if (!value) {
        return fail(Error(fmt::format("Missing {}", name), value.error()));
    }
    return value;
}

} // namespace tallowick
