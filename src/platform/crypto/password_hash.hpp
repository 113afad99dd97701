#pragma once

#include "platform/base/error.hpp"

#include <string>
#include <string_view>

// Each call takes about 19 MiB and tens of milliseconds: from a task, make it through `run_blocking`.
namespace tallowick {

/// An Argon2id hash with a fresh salt, as a PHC string.
Result<std::string> argon2_hash(std::string_view password);

/// Verifies with the Argon2 variant and the parameters that the PHC string names. A malformed string matches nothing.
/// Fails only when the hash cannot be computed.
Result<bool> argon2_matches(std::string_view password, std::string_view stored);

} // namespace tallowick
