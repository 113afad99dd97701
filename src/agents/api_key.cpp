/*
 * Chooses the API key for an engine, taking a typed key before the provider's environment
 * variable.
 */
#include "agents/api_key.hpp"

#include "agents/presets.hpp"
#include "platform/base/text.hpp"
#include "platform/os/environment.hpp"
#include "records/characters.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_api_key_size = 4096;

Result<std::string> provider_key_var(Engine engine) {
    const auto read = [](std::string_view name) { return missing_context(env_text(name), name); };
    switch (engine) {
    case Engine::Claude:
        return read("ANTHROPIC_API_KEY");
    case Engine::Gemini:
        return read("GEMINI_API_KEY");
    case Engine::OpenAICloud:
        return read("OPENAI_API_KEY");
    default:
        return fail("Unknown provider");
    }
}

} // namespace

Result<std::optional<std::string>> resolve_api_key(Engine engine, const std::optional<std::string>& typed) {
    if (!uses_api_key(engine) && engine != Engine::Codex) {
        return std::nullopt;
    }
    if (uses_api_key(engine) && typed && !is_blank(*typed)) {
        const std::string_view key = trim(*typed);
        // The size is in bytes and taken after trimming: 4096 passes, 4097 fails. A malformed key
        // ends in an error instead of falling back to the variable, so a typing mistake does not
        // silently select another key.
        if (key.size() > max_api_key_size || !std::ranges::all_of(key, is_key_char)) {
            return fail("Invalid API key format");
        }
        return std::string(key);
    }
    Result<std::string> variable = provider_key_var(engine);
    // An unset variable and a blank one end alike. The cause that `provider_key_var` gives is
    // dropped for the code that the page understands.
    if (!variable || is_blank(*variable)) {
        return fail(Error(sign_in_required));
    }
    return *std::move(variable);
}

} // namespace tallowick
