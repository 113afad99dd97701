/*
 * Tells how an engine would sign in by looking up its key: an error means that sign-in is needed,
 * success without a key means local use.
 */
#include "auth/sign_in_state.hpp"

#include "agents/api_key.hpp"
#include "agents/presets.hpp"
#include "platform/json/value.hpp"

namespace tallowick {

json::Value sign_in_state(Engine engine) {
    const auto key = resolve_api_key(engine);
    return {
        {"api", uses_api_key(engine)},
        {"login", false},
        {"method", key ? access_method(key->has_value()) : sign_in_required},
    };
}

} // namespace tallowick
