/*
 * Turns settings into a ready agent. They are checked first, then the agent is assembled, and last
 * an embedded or local engine is tried by loading or finding its model, so bad settings cost no
 * model load. For a local server, the outcome also replaces the model name that the agent will
 * call.
 */
#include "agents/setup.hpp"

#include "agents/api_key.hpp"
#include "agents/embedded/model_file.hpp"
#include "agents/local_server.hpp"
#include "agents/presets.hpp"
#include "platform/base/text.hpp"
#include "platform/crypto/random.hpp"
#include "platform/runtime/blocking.hpp"

namespace tallowick {
namespace {

/// The model that is called when the settings name none. Empty for the engines that must be told.
std::string fallback_model(Engine engine) {
    switch (engine) {
    case Engine::Claude:
        return "claude-haiku-5-5";
    case Engine::Gemini:
        return "gemini-3.5-flash";
    default:
        return "";
    }
}

Result<> check_config(const Config& config) {
    if (!valid_worker_name(config.name)) {
        return fail("Invalid instance name");
    }
    if (!is_loopback(config.endpoint.ip)) {
        return fail("Use a loopback endpoint");
    }
    // A blank model passes only where a fallback exists, so Claude may leave it out and Ollama may
    // not.
    const bool lacks_model = is_blank(config.model) && fallback_model(config.engine).empty();
    if (config.slots < 1 || config.slots > max_slots || lacks_model || config.model.size() > max_model_name_size) {
        return fail("Invalid model or slot count");
    }
    // Each embedded call loads the model for itself, so parallel slots would hold several copies
    // in memory.
    if (config.engine == Engine::Embedded && config.slots != 1) {
        return fail("Use one slot per local GGUF instance");
    }
    return {};
}

/// The name under which requesters ask for the agent.
std::string registered_model(const Config& config) {
    // An alias is taken whole: no profile is put before it.
    if (!is_blank(config.alias)) {
        return config.alias;
    }
    // With no model set, the label is the engine's name and not the fallback model. A planner with
    // model `m` registers as its profile name, a slash and `m`; a general agent as `m` alone.
    std::string label = config.model.empty() ? std::string(engine_name(config.engine)) : config.model;
    if (config.profile == Profile::General) {
        return label;
    }
    return fmt::format("{}/{}", profile_name(config.profile), label);
}

// The instance is new at every setup. `execute_task` compares it, so a task meant for an earlier
// setup of the same agent is refused.
Registration make_registration(const Config& config) {
    return {
        .name = config.name,
        .model = registered_model(config),
        .profile = config.profile,
        .slots = config.slots,
        .engine = std::string(engine_name(config.engine)),
        .mock = config.engine == Engine::Demo,
        .instance = random_hex128(),
    };
}

} // namespace

Async<Agent> setup_engine(RoomConnection room, Config config) {
    // A statement of its own, because `config` is moved away in the next one and arguments have no
    // fixed order of evaluation.
    std::optional<std::string> api_key = unwrap(resolve_api_key(config.engine));
    co_return co_await setup_engine(std::move(room), std::move(config), std::move(api_key));
}

Async<Agent> setup_engine(RoomConnection room, Config config, std::optional<std::string> api_key) {
    unwrap(check_config(config));
    Agent agent{
        .room = std::move(room),
        .registration = make_registration(config),
        .engine = config.engine,
        .profile = config.profile,
        .endpoint_url = "http://" + to_string(config.endpoint),
        .engine_model = config.model.empty() ? fallback_model(config.engine) : config.model,
        .api_key = std::move(api_key),
        .slot_semaphore = Semaphore(config.slots),
    };
    if (agent.engine == Engine::Embedded) {
        // A trial load without a prompt: a file that cannot be loaded fails here rather than at
        // the first task.
        unwrap(co_await run_blocking([model = config.model] { return model_file_task(model, std::nullopt); }));
    } else if (uses_local_server(agent.engine)) {
        // The registration was made above from the settings, so requesters keep asking for the
        // configured name while the server gets the one it gave.
        agent.engine_model = co_await prepare_local_model(agent);
    }
    co_return agent;
}

} // namespace tallowick
