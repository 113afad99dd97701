/*
 * Holds the defaults of each engine and completes settings from them. The offered presets and the
 * filling of gaps read the same table, so a changed default reaches both.
 */
#include "agents/presets.hpp"

#include "platform/base/text.hpp"

#include <utility>

namespace tallowick {

Preset engine_defaults(Engine engine) {
    switch (engine) {
    case Engine::Embedded:
        return {.engine = engine, .fixed_slots = true};
    case Engine::Claude:
    case Engine::Gemini:
    case Engine::Codex:
        // For Claude and Gemini, setup later calls a fallback model in place of this empty one.
        return {.engine = engine, .model = ""};
    case Engine::OpenAICloud:
        return {.engine = engine, .model = "gpt-5.4-mini"};
    case Engine::Ollama:
        return {.engine = engine, .port = 11434};
    case Engine::LMStudio:
        return {.engine = engine, .port = 1234};
    case Engine::OpenAI:
        return {.engine = engine, .port = 8080};
    case Engine::Demo:
        return {.engine = engine, .model = "demo"};
    }
    // Reaching this is undefined behaviour, so a new engine needs its own case above.
    std::unreachable();
}

std::vector<Preset> engine_presets(std::span<const Engine> engines) {
    std::vector<Preset> presets;
    for (const Engine engine : engines) {
        if (engine != Engine::Codex) {
            presets.push_back(engine_defaults(engine));
        }
    }
    return presets;
}

Config normalize_config(Config config) {
    const Preset defaults = engine_defaults(config.engine);
    if (is_blank(config.model)) {
        // Without a default, as for Ollama, the model stays empty and setup refuses the settings.
        config.model = defaults.model.value_or("");
    }
    if (is_blank(config.name)) {
        config.name = default_peer_alias();
    }
    if (config.endpoint.port == 0) {
        config.endpoint.port = defaults.port.value_or(0);
    }
    return config;
}

} // namespace tallowick
