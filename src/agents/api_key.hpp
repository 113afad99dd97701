#pragma once

#include "platform/base/error.hpp"
#include "records/enumerations.hpp"

#include <optional>
#include <string>

namespace tallowick {

/// The failure of an engine that lacks its key. The console's page turns this code into a request to sign in.
inline constexpr const char* sign_in_required = "signInRequired";

/// The key that the engine will use: the typed one unless it is blank, else that of the provider's environment
/// variable. Nothing for an engine that needs none. Fails with "Invalid API key format" or `sign_in_required`.
Result<std::optional<std::string>> resolve_api_key(Engine engine, const std::optional<std::string>& typed = {});

} // namespace tallowick
