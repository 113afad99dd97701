/*
 * Runs the cloud engines against local TLS servers that play the three providers. A test sets a
 * server's answer, makes the call, and compares both the outcome and the requests the server
 * recorded. The tests fix the exact requests, the single message that stands for a provider's
 * failure, and the inputs that must stop a call before anything is sent.
 */
#include "agents/cloud.hpp"
#include "agents/setup.hpp"
#include "engine_server.hpp"
#include "outcome.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

constexpr const char* cloud_failure = "Error: Cloud provider failed. Check the API key and model.";
constexpr const char* claude_answer = R"({"content": [{"text": " Hello\n"}]})";

Async<Agent> set_up(Engine engine, std::string model = "m-1.5", std::string key = "sk-secret") {
    return setup_engine({}, {.name = "a", .model = std::move(model), .engine = engine}, std::move(key));
}

/// A server for each provider, so that a key sent to the wrong one shows, and none goes to a real one.
struct Providers {
    // The order of these members matters: the servers are built from the identity, and the access
    // reads the servers' addresses and the certificate.
    Identity identity = make_identity("IP:127.0.0.1");
    EngineServer openai{identity};
    EngineServer claude{identity};
    EngineServer gemini{identity};
    CloudAccess access{openai.address(), claude.address(), gemini.address(), identity.certificate};
};

ASYNC_TEST(Cloud, EachProviderGetsExactlyItsRequest) {
    Providers cloud;
    cloud.openai.answer_with(200, R"({"choices": [{"message": {"content": ""}}]})");
    cloud.claude.answer_with(200, claude_answer);
    cloud.gemini.answer_with(200, R"({"candidates": [{"content": {"parts": [{"text": "Hallo"}]}}]})");

    // An empty content string is a valid answer, unlike the missing or null text in the next test.
    // The Claude answer below keeps its outer whitespace.
    EXPECT_EQ(co_await call_cloud(co_await set_up(Engine::OpenAICloud), "Hi", cloud.access), "");
    EXPECT_EQ(co_await call_cloud(co_await set_up(Engine::Claude), "Hi", cloud.access), " Hello\n");
    EXPECT_EQ(co_await call_cloud(co_await set_up(Engine::Gemini), "Hi", cloud.access), "Hallo");

    // A list with exactly one element also shows that no server got a request, and with it a key,
    // that was meant for another.
    EXPECT_THAT(cloud.openai.take_requests(),
                ElementsAre("POST /v1/chat/completions [content-type: application/json] "
                            "[authorization: Bearer sk-secret] "
                            R"({"max_completion_tokens":2048,"messages":[{"content":"Hi","role":"user"}],)"
                            R"("model":"m-1.5"})"));
    EXPECT_THAT(cloud.claude.take_requests(),
                ElementsAre("POST /v1/messages [content-type: application/json] "
                            "[x-api-key: sk-secret] [anthropic-version: 2023-06-01] "
                            R"({"max_tokens":2048,"messages":[{"content":"Hi","role":"user"}],"model":"m-1.5"})"));
    // Gemini takes the model in the path, and its body does not name it.
    EXPECT_THAT(cloud.gemini.take_requests(),
                ElementsAre("POST /v1beta/models/m-1.5:generateContent [content-type: application/json] "
                            "[x-goog-api-key: sk-secret] "
                            R"({"contents":[{"parts":[{"text":"Hi"}]}],"generationConfig":{"maxOutputTokens":2048}})"));
}

ASYNC_TEST(Cloud, AFailureNeverCarriesTheProvidersWords) {
    Providers cloud;
    const Agent agent = co_await set_up(Engine::Claude);
    CloudAccess impatient = cloud.access;
    // No answer has been set for the server yet, so this short limit keeps the wait brief.
    impatient.limit = 50ms;
    EXPECT_EQ(co_await outcome_of(call_cloud(agent, "Hi", impatient)), cloud_failure);

    // The 401 body has the form of a good answer, so the status alone must make it fail. The first
    // two bodies repeat the key, which would show up in a message that quoted the provider.
    const std::pair<unsigned, std::string> answers[] = {
        {401, R"({"content": [{"text": "sk-secret is no key"}]})"},
        {200, "sk-secret is no key"},
        {200, R"({"content": []})"},
        {200, R"({"content": [{"text": null}]})"},
    };
    for (const auto& [status, body] : answers) {
        cloud.claude.answer_with(status, body);
        EXPECT_EQ(co_await outcome_of(call_cloud(agent, "Hi", cloud.access)), cloud_failure) << body;
    }
}

ASYNC_TEST(Cloud, NothingIsSentThatCouldGoAstray) {
    Providers cloud;
    cloud.claude.answer_with(200, claude_answer);
    cloud.gemini.answer_with(200, "{}");

    // The slash would lead the request to a different path, since the model name is part of it.
    const Agent other_path = co_await set_up(Engine::Gemini, "m/other");
    EXPECT_EQ(co_await outcome_of(call_cloud(other_path, "Hi", cloud.access)), cloud_failure);

    // The line break in the key would add a header of its own to the request.
    Agent agent = co_await set_up(Engine::Claude, "m", "sk-secret\r\nx-forged: 1");
    EXPECT_EQ(co_await outcome_of(call_cloud(agent, "Hi", cloud.access)), cloud_failure);

    agent.api_key.reset();
    EXPECT_EQ(co_await outcome_of(call_cloud(agent, "Hi", cloud.access)), "Error: signInRequired");

    // What the room's client trusts does not count here.
    agent.api_key = "sk-secret";
    // The exchange takes the certificate out of the cloud access and hands it to the room's
    // client. Model and key are acceptable now, so the failure has to come from the server's
    // certificate.
    agent.room.client = http::Client({.also_trusted = std::exchange(cloud.access.also_trusted, "")});
    EXPECT_EQ(co_await outcome_of(call_cloud(agent, "Hi", cloud.access)), cloud_failure);

    // Both servers had an answer ready, so the failures above arose before a request reached them.
    EXPECT_THAT(cloud.claude.take_requests(), IsEmpty());
    EXPECT_THAT(cloud.gemini.take_requests(), IsEmpty());
}

} // namespace
} // namespace tallowick
