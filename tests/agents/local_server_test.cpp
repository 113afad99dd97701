/*
 * Plays the three engines that are reached over local HTTP against an EngineServer. One test
 * compares the exact text of the requests sent at set-up and per call, the others feed faulty
 * answers to the set-up and to the call and look for the reported error. The server needs an
 * answer before an agent is set up, because the set-up already sends a request and would otherwise
 * hang.
 */
#include "agents/local_server.hpp"
#include "agents/provider.hpp"
#include "agents/setup.hpp"
#include "engine_server.hpp"
#include "outcome.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

/// Satisfies the set-up and the calls of all three engines.
constexpr const char* good_answer = R"({"instance_id": "qwen:7", "data": [7, {"id": "other"}, {"id": "qwen"}],
    "response": " generated\n", "choices": [{"message": {"content": " completed\n"}}]})";

// The token must not reach the engine: EngineServer would note a header carrying it, and the exact
// comparison of requests would fail.
Async<Agent> set_up(Engine engine, const EngineServer& server) {
    const SocketAddress endpoint = unwrap(parse_socket_address(server.address()));
    return setup_engine({.token = "room-token"},
                        {.name = "a", .model = "qwen", .endpoint = endpoint, .engine = engine});
}

// Spells a POST as EngineServer notes it, with content-type as the one header left to show.
std::string post(std::string_view path, std::string_view body) {
    return fmt::format("POST {} [content-type: application/json] {}", path, body);
}

ASYNC_TEST(LocalServer, GetsExactlyTheRequestsOfItsInterface) {
    struct Case {
        Engine engine;
        std::string reply;
        std::string setup;
        std::string plain;
        std::string structured;
    };
    // The bodies are compared as text, so the order of keys matters: they are sorted, and the
    // given keys belong between "messages" and "stream". Doubled braces are fmt's escape for
    // single ones.
    const auto chat = [](std::string_view keys) {
        return post("/v1/chat/completions",
                    fmt::format(R"({{"messages":[{{"content":"Hi","role":"user"}}],{},"stream":false}})", keys));
    };
    // Loading in LM Studio yields the instance "qwen:7", which later calls name as their model,
    // while the registration keeps "qwen". The replies keep their outer spaces and newlines.
    const Case cases[] = {
        {Engine::Ollama, " generated\n", post("/api/generate", R"({"model":"qwen","stream":false})"),
         post("/api/generate", R"({"model":"qwen","prompt":"Hi","stream":false})"),
         post("/api/generate", R"({"format":"json","model":"qwen","prompt":"Hi","stream":false})")},
        {Engine::LMStudio, " completed\n", post("/api/v1/models/load", R"({"model":"qwen"})"),
         chat(R"("model":"qwen:7")"), chat(R"("model":"qwen:7","response_format":{"type":"json_object"})")},
        {Engine::OpenAI, " completed\n", "GET /v1/models", chat(R"("model":"qwen")"),
         chat(R"("model":"qwen","response_format":{"type":"json_object"})")},
    };
    EngineServer server;
    server.answer_with(200, good_answer);
    for (const auto& [engine, reply, setup, plain, structured] : cases) {
        const Agent agent = co_await set_up(engine, server);
        EXPECT_EQ(agent.registration.model, "qwen");
        EXPECT_EQ(co_await call_provider(agent, {.prompt = "Hi"}), reply);
        EXPECT_EQ(co_await call_provider(agent, {.prompt = "Hi", .structured = true}), reply);
        // Taking the requests also clears them, so each engine is compared with its own three
        // only.
        EXPECT_THAT(server.take_requests(), ElementsAre(setup, plain, structured));
    }
}

struct Fault {
    Engine engine;
    unsigned status;
    std::string body;
    std::string message;
};

ASYNC_TEST(LocalServer, MustHaveTheModelAtSetUp) {
    // The status counts before the body, so a 404 fails despite a good answer. Model names are
    // compared with case, so "Qwen" is not "qwen", and "data" must be an array: the same entry
    // inside an object is not found.
    const Fault faults[] = {
        {Engine::Ollama, 404, good_answer, "404"},
        {Engine::Ollama, 200, "loaded", "unreadable answer"},
        {Engine::LMStudio, 200, R"({"instance_id": 7})", "LM Studio instance missing"},
        {Engine::OpenAI, 200, R"({"data": [{"id": "Qwen"}]})", "Model unavailable on server"},
        {Engine::OpenAI, 200, R"({"data": {"0": {"id": "qwen"}}})", "Model unavailable on server"},
        {Engine::OpenAI, 200, "[]", "Model unavailable on server"},
    };
    EngineServer server;
    for (const auto& [engine, status, body, message] : faults) {
        server.answer_with(status, body);
        EXPECT_THAT(co_await message_of(set_up(engine, server)), HasSubstr(message)) << body;
    }
}

ASYNC_TEST(LocalServer, MustAnswerInTimeWithText) {
    // Text of white space alone counts as empty, and so does a number where text is due.
    const Fault faults[] = {
        {Engine::Ollama, 200, R"({"response": " \n"})", "Error: Empty response"},
        {Engine::Ollama, 200, R"({"response": 7})", "Error: Empty response"},
        {Engine::OpenAI, 200, R"({"choices": []})", "Error: Empty response"},
        {Engine::OpenAI, 200, "<html>", "Error: unreadable answer"},
        {Engine::LMStudio, 500, good_answer, "Error: HTTP status 500"},
    };
    EngineServer server;
    server.answer_with(200, good_answer);
    Agent agent = co_await set_up(Engine::Ollama, server);
    for (const auto& [engine, status, body, message] : faults) {
        // The engine is read at each call, so one agent set up for Ollama can serve the cases of
        // the other two.
        agent.engine = engine;
        server.answer_with(status, body);
        EXPECT_THAT(co_await outcome_of(call_local_server(agent, "Hi", false)), HasSubstr(message)) << body;
    }

    // It is never told an answer and so holds the request; the limit of 50 ms is what ends the
    // call.
    const EngineServer silent;
    agent.endpoint_url = "http://" + silent.address();
    EXPECT_THAT(co_await outcome_of(call_local_server(agent, "Hi", false, 50ms)), HasSubstr("timed out"));
}

} // namespace
} // namespace tallowick
