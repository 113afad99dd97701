/*
 * Sends one prompt to a cloud provider and gives back the text of its reply. `call_cloud` checks
 * the key and the model, then picks the builder for the engine. Each builder pairs an HTTP request
 * with the JSON pointer at which that provider puts its text, so that `fetch_text` can serve them
 * all.
 */
#include "agents/cloud.hpp"

#include "agents/api_key.hpp"
#include "agents/text_request.hpp"
#include "records/characters.hpp"

namespace tallowick {
namespace {

using json::Value;

constexpr const char* cloud_failure = "Cloud provider failed. Check the API key and model.";
constexpr Duration connect_limit = 10s;
constexpr int max_output_tokens = 2048;

/// On a client of its own: the room's trusts the directory's certificate, which must not vouch for a provider.
http::ClientRequest post(const CloudAccess& access, std::string_view host, std::string_view path, const Value& body) {
    const http::Client client({.connect_limit = connect_limit, .also_trusted = access.also_trusted});
    return client.post(fmt::format("https://{}{}", host, path)).json_body(body);
}

TextRequest openai_request(const Agent& agent, const std::string& prompt, const CloudAccess& access) {
    Value body = chat_body(agent.engine_model, prompt);
    body["max_completion_tokens"] = max_output_tokens;
    // The builders dereference `api_key` unchecked and rely on the test in `call_cloud`.
    return {post(access, access.openai_host, "/v1/chat/completions", body).bearer(*agent.api_key),
            chat_completion_text};
}

TextRequest claude_request(const Agent& agent, const std::string& prompt, const CloudAccess& access) {
    Value body = chat_body(agent.engine_model, prompt);
    body["max_tokens"] = max_output_tokens;
    return {post(access, access.claude_host, "/v1/messages", body)
                .header("x-api-key", *agent.api_key)
                .header("anthropic-version", "2023-06-01"),
            "/content/0/text"};
}

TextRequest gemini_request(const Agent& agent, const std::string& prompt, const CloudAccess& access) {
    Value body;
    // Indexing the null value creates the nested arrays and objects on the way.
    body["contents"][0]["parts"][0]["text"] = prompt;
    body["generationConfig"]["maxOutputTokens"] = max_output_tokens;
    // The other two providers take the model in the JSON body. Here it enters the path unescaped,
    // so its characters must have been checked before.
    const std::string path = fmt::format("/v1beta/models/{}:generateContent", agent.engine_model);
    return {post(access, access.gemini_host, path, body).header("x-goog-api-key", *agent.api_key),
            "/candidates/0/content/parts/0/text"};
}

} // namespace

Async<std::string> call_cloud(const Agent& agent, const std::string& prompt, CloudAccess access) {
    if (!agent.api_key) {
        // Known before any request is made, so it keeps its own code instead of the common
        // message.
        throw Error(sign_in_required);
    }
    // Gemini's model becomes part of the path.
    if (agent.engine == Engine::Gemini && !std::ranges::all_of(agent.engine_model, is_name_char)) {
        throw Error(cloud_failure);
    }
    // Every engine other than Claude and Gemini gets the OpenAI request.
    const auto make_request = agent.engine == Engine::Claude   ? claude_request
                              : agent.engine == Engine::Gemini ? gemini_request
                                                               : openai_request;
    auto text = co_await attempt(fetch_text(make_request(agent, prompt, access), access.limit));
    // The first test catches a failed call, the second a reply without text. An empty text passes
    // both.
    if (!text || !*text) {
        throw Error(cloud_failure);
    }
    co_return **std::move(text);
}

} // namespace tallowick
