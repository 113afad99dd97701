#pragma once

#include "platform/base/error.hpp"

#include <string>
#include <string_view>

namespace tallowick {

enum class IfPresent { fail, replace };

/// Puts a file at `path` in one step: it is never seen half written, and never open to anyone but its owner.
/// The folder must exist. A failure leaves the folder as it was.
Result<> write_private_file(const std::string& path, std::string_view content, IfPresent if_present);

} // namespace tallowick
