/*
 * Prepares a model on a local server and later sends prompts to it, in the dialect that
 * `agent.engine` selects. Preparation gives the model name that setup stores in
 * `agent.engine_model`; the request builders read it from there, so it has to run before the first
 * prompt. Each builder pairs its request with the place of the text in the answer, which lets one
 * fetch handle both answer shapes.
 */
#include "agents/local_server.hpp"

#include "agents/text_request.hpp"
#include "platform/base/text.hpp"

#include <algorithm>

namespace tallowick {
namespace {

using json::Value;

http::ClientRequest post(const Agent& agent, const char* path, const Value& body) {
    return agent.room.client.post(agent.endpoint_url + path).json_body(body);
}

/// Without a prompt, Ollama only loads the model.
Value ollama_request(const Agent& agent) {
    return {{"model", agent.engine_model}, {"stream", false}};
}

Async<> warm_up_ollama(const Agent& agent) {
    co_await http::fetch_json<Value>(post(agent, "/api/generate", ollama_request(agent)));
}

// Later requests carry the instance id from the load answer, not the model's own name, so an
// answer without one is a failure.
Async<std::string> load_in_lm_studio(const Agent& agent) {
    const Value body = {{"model", agent.engine_model}};
    const Value answer = co_await http::fetch_json<Value>(post(agent, "/api/v1/models/load", body));
    std::optional<std::string> instance = json::find_string(answer, "/instance_id");
    if (!instance) {
        throw Error("LM Studio instance missing");
    }
    co_return *std::move(instance);
}

Async<> find_in_model_list(const Agent& agent) {
    const Value answer = co_await http::fetch_json<Value>(agent.room.client.get(agent.endpoint_url + "/v1/models"));
    const Value& models = json::find(answer, "/data");
    // An entry without a string id compares unequal and is passed over.
    const auto is_wanted = [&](const Value& model) { return json::find_string(model, "/id") == agent.engine_model; };
    if (!models.is_array() || std::none_of(models.begin(), models.end(), is_wanted)) {
        throw Error("Model unavailable on server");
    }
}

TextRequest generation(const Agent& agent, const std::string& prompt, bool structured) {
    Value body = ollama_request(agent);
    body["prompt"] = prompt;
    if (structured) {
        body["format"] = "json";
    }
    return {post(agent, "/api/generate", body), "/response"};
}

TextRequest chat_completion(const Agent& agent, const std::string& prompt, bool structured) {
    Value body = chat_body(agent.engine_model, prompt);
    // The answer is parsed as one JSON document, so it must not come in pieces.
    body["stream"] = false;
    if (structured) {
        body["response_format"]["type"] = "json_object";
    }
    return {post(agent, "/v1/chat/completions", body), chat_completion_text};
}

} // namespace

Async<std::string> prepare_local_model(const Agent& agent) {
    if (agent.engine == Engine::LMStudio) {
        co_return co_await load_in_lm_studio(agent);
    }
    // Only the chosen side is evaluated, so the other request is never made.
    co_await (agent.engine == Engine::Ollama ? warm_up_ollama(agent) : find_in_model_list(agent));
    co_return agent.engine_model;
}

Async<std::string> call_local_server(const Agent& agent, const std::string& prompt, bool structured, Duration limit) {
    // Both builders share one signature, so the choice is a plain function pointer. LM Studio and
    // the OpenAI engine both take the chat form.
    const auto make_request = agent.engine == Engine::Ollama ? generation : chat_completion;
    std::optional<std::string> text = co_await fetch_text(make_request(agent, prompt, structured), limit);
    if (!text || is_blank(*text)) {
        throw Error("Empty response");
    }
    co_return *std::move(text);
}

} // namespace tallowick
