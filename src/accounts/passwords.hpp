#pragma once

#include "platform/runtime/async.hpp"

#include <optional>
#include <string>

namespace tallowick {

/// Without `stored`, gives the PHC string of a new password, which must have 15 characters and not be blank
/// ("passwordRules"). With it, gives `stored` back if the password matches it ("invalidLogin").
///
/// Either way a password over 512 bytes is refused ("passwordRules"), and so is a call while three others are hashing
/// anywhere in the process ("slowDown"). It takes tens of milliseconds: never await it under the store's lock.
Async<std::string> hash_password_guarded(std::string password, std::optional<std::string> stored = std::nullopt);

} // namespace tallowick
