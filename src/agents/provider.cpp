/*
 * Turns a task into one call of the agent's engine and gives back the text. The instruction for
 * the role is put before the prompt, and the engine then decides the path: a canned echo, a model
 * file run in this process, a local server or a cloud provider.
 */
#include "agents/provider.hpp"

#include "agents/cloud.hpp"
#include "agents/embedded/model_file.hpp"
#include "agents/local_server.hpp"
#include "platform/runtime/blocking.hpp"

#include <utility>

namespace tallowick {
namespace {

constexpr Duration demo_delay = 100ms;

/// With its line end.
std::string_view role_instruction(Profile profile) {
    switch (profile) {
    case Profile::General:
        return "";
    case Profile::Planner:
        return "Act as a planner. Identify dependencies and specify interfaces.\n";
    case Profile::Developer:
        return "Implement the assigned software module. Respect the shared interfaces.\n";
    case Profile::Reviewer:
        return "Review the supplied work. Identify defects with concrete evidence.\n";
    case Profile::Tester:
        return "Design reproducible test cases, inputs and expected results.\n";
    }
    std::unreachable();
}

} // namespace

Async<std::string> call_provider(const Agent& agent, const Task& task) {
    // A reviewer agent given a task with the role Tester sends the tester's line; without a role
    // in the task it sends the reviewer's.
    const std::string prompt = std::string(role_instruction(task.role.value_or(agent.profile))) + task.prompt;
    switch (agent.engine) {
    case Engine::Demo:
        co_await sleep_for(demo_delay);
        co_return "DEMO " + prompt;
    case Engine::Embedded:
        // The lambda owns copies of both strings, so the work does not lean on the agent or on
        // this frame while it runs elsewhere.
        co_return unwrap(
            co_await run_blocking([model = agent.engine_model, prompt] { return model_file_task(model, prompt); }));
    case Engine::Ollama:
    case Engine::LMStudio:
    case Engine::OpenAI:
        // `structured` has an effect on this path only.
        co_return co_await call_local_server(agent, prompt, task.structured);
    case Engine::Claude:
    case Engine::Gemini:
    case Engine::OpenAICloud:
    case Engine::Codex:
        co_return co_await call_cloud(agent, prompt);
    }
    std::unreachable();
}

} // namespace tallowick
