#pragma once

#include "records/enumerations.hpp"

namespace tallowick {

/// How the engine would reach its provider if it were launched now, without a typed key:
/// {"api": whether it takes a key, "login": false, "method": "local", "apiKey" or "signInRequired"}.
json::Value sign_in_state(Engine engine);

/// The word for an agent that holds a provider's key, or needs none.
constexpr const char* access_method(bool has_api_key) {
    return has_api_key ? "apiKey" : "local";
}

} // namespace tallowick
