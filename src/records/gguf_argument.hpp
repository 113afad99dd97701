#pragma once

#include "records/config.hpp"

#include <string_view>

namespace tallowick {

/// The settings of an embedded worker from "FILE" or "ALIAS:PROFILE:FILE". FILE must be a bare name ending in ".gguf".
Result<Config> parse_gguf_arg(std::string_view value);

} // namespace tallowick
