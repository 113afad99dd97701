#pragma once

#include "platform/base/error.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

/// The bytes of an environment variable, for values such as paths that need not be text.
std::optional<std::string> env_bytes(std::string_view name);

/// The text of an environment variable. Fails when it is not set or not UTF-8.
Result<std::string> env_text(std::string_view name);

/// Passes a value through, and turns a failed lookup into "Missing NAME".
Result<std::string> missing_context(Result<std::string> value, std::string_view name);

} // namespace tallowick
