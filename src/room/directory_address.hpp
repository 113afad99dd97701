#pragma once

#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace tallowick {

/// Checks a DNS name or IP address with an optional port, and gives it as "host:port" in its normal form.
Result<std::string> parse_directory_addr(std::string_view text);

} // namespace tallowick
