#pragma once

#include "records/config.hpp"

#include <span>
#include <vector>

namespace tallowick {

Preset engine_defaults(Engine engine);

/// The defaults of those engines that can be offered, in the order given.
std::vector<Preset> engine_presets(std::span<const Engine> engines);

/// Fills in a blank model, a blank name and port 0.
Config normalize_config(Config config);

/// Whether the engine calls a server on this machine. Its agents are never published to a room.
constexpr bool uses_local_server(Engine engine) {
    return engine == Engine::Ollama || engine == Engine::LMStudio || engine == Engine::OpenAI;
}

/// Whether the engine calls a cloud provider with an API key.
constexpr bool uses_api_key(Engine engine) {
    return engine == Engine::Claude || engine == Engine::Gemini || engine == Engine::OpenAICloud;
}

} // namespace tallowick
