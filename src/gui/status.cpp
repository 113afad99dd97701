#include "agents/embedded/model_file.hpp"
#include "agents/presets.hpp"
#include "auth/sign_in_state.hpp"
#include "coordinator/candidates.hpp"
#include "gui/routes.hpp"
#include "platform/base/text.hpp"
#include "platform/json/value.hpp"
#include "platform/runtime/blocking.hpp"
#include "room/listing.hpp"

#include <algorithm>
#include <array>
#include <filesystem>
#include <set>

namespace tallowick {
namespace {

constexpr std::array offered_engines{Engine::Embedded,    Engine::Ollama, Engine::LMStudio, Engine::OpenAI,
                                     Engine::OpenAICloud, Engine::Claude, Engine::Gemini,   Engine::Demo};

/// In byte order. A folder that cannot be read holds none.
std::vector<std::string> model_files() {
    std::vector<std::string> names;
    std::error_code failure;
    for (std::filesystem::directory_iterator entry(models_folder, failure), end; entry != end;
         entry.increment(failure)) {
        if (entry->path().extension() == ".gguf") {
            names.push_back(to_utf8_lossy(entry->path().filename().native()));
        }
    }
    std::ranges::sort(names);
    return names;
}

json::Value describe_agent(const LocalAgent& local) {
    return {
        {"config", config_to_value(local.config)},
        {"access", access_method(local.agent.api_key.has_value())},
        {"info", json::to_value(local.agent.registration)},
        {"integrated", !uses_local_server(local.config.engine)},
        {"shared", local.worker.has_value()},
    };
}

json::Value describe_model(const std::string& model) {
    return {{"id", model}, {"object", "model"}, {"owned_by", "tallowick"}};
}

} // namespace

Async<http::Response> console_status(const ConsoleState& state, const http::Request&) {
    const RoomConnection room = co_await current_room(state);
    const auto nodes = co_await attempt(fetch_room_nodes(room));
    const json::Value local = json::array_of(*co_await state.agents->lock(), describe_agent);
    const std::vector<std::string> files = co_await run_blocking(model_files);
    co_return http::json_response(json::Value{
        {"managed", room.accounts},
        {"bridge", state.bridge != nullptr},
        {"presets", json::array_of(engine_presets(offered_engines), preset_to_value)},
        {"online", nodes.has_value()},
        {"hub", room.directory},
        {"room", room.room_id},
        {"roomName", room.room},
        {"mqtt", room.mqtt_port},
        {"protected", room.is_protected},
        {"nodes", nodes ? json::to_value(*nodes) : json::Value::array()},
        {"local", local},
        {"files", files},
    });
}

Async<http::Response> console_models(const ConsoleState& state, const http::Request&) {
    const DispatchTarget target = co_await console_dispatch_target(state, "");
    std::set<std::string> models;
    for (const Peer& peer : co_await available_agents(target)) {
        models.insert(peer.info.model);
    }
    co_return http::json_response(json::Value{{"object", "list"}, {"data", json::array_of(models, describe_model)}});
}

} // namespace tallowick
