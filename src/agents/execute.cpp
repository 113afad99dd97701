#include "agents/execute.hpp"

#include "agents/provider.hpp"
#include "platform/runtime/task.hpp"

namespace tallowick {
namespace {

Async<Answer> engine_call_task(Agent agent, Task task, Permit permit) {
    // As a local it is given back when the call ends, before anyone hears the answer and asks again.
    const Permit slot = std::move(permit);
    std::string text = co_await call_provider(agent, task);
    co_return Answer{.node = agent.registration.name, .text = std::move(text), .mock = agent.registration.mock};
}

} // namespace

Async<std::optional<Answer>> execute_task(const Agent& agent, Task task) {
    if (task.model != agent.registration.model || task.instance != agent.registration.instance) {
        throw Error("Instance mismatch");
    }
    if (!valid_prompt(task.prompt)) {
        throw Error("Invalid prompt");
    }
    std::optional<Permit> permit = agent.slot_semaphore.try_acquire();
    if (!permit) {
        co_return std::nullopt;
    }
    co_return co_await run_to_end(engine_call_task(agent, std::move(task), *std::move(permit)));
}

} // namespace tallowick
