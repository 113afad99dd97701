/*
 * Runs single tasks through execute_task on agents made by setup_engine, and checks the composed
 * prompt, the refusals, the slot accounting and the recovery after a failure. A task fits an agent
 * only if its model and instance match the registration, so task_for copies both and the refusal
 * cases alter one of them. Copies of an Agent share their slots, which lets a test hold or count
 * the slots that a running task uses.
 */
#include "agents/execute.hpp"
#include "agents/setup.hpp"
#include "engine_server.hpp"
#include "models_folder.hpp"
#include "platform/runtime/task.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

Task task_for(const Agent& agent, std::string prompt, std::optional<Profile> role = std::nullopt) {
    return {.role = role,
            .model = agent.registration.model,
            .prompt = std::move(prompt),
            .instance = agent.registration.instance};
}

// Takes the agent by value, so the spawned coroutine owns its copy and does not depend on the
// caller's variable.
Async<> ask(Agent agent) {
    co_await execute_task(agent, task_for(agent, "Hi"));
}

ASYNC_TEST(Execute, PutsTheInstructionOfTheRoleOrElseOfTheProfileFirst) {
    const Agent agent = co_await setup_engine({}, {.profile = Profile::Tester, .name = "ada", .model = "demo"});
    // The agent is a Tester, so a task without a role gets the Tester's sentence. General has no
    // sentence of its own, so the prompt follows DEMO directly.
    const std::pair<std::optional<Profile>, std::string> cases[] = {
        {std::nullopt, "DEMO Design reproducible test cases, inputs and expected results.\nHi"},
        {Profile::General, "DEMO Hi"},
        {Profile::Reviewer, "DEMO Review the supplied work. Identify defects with concrete evidence.\nHi"},
    };
    for (const auto& [role, text] : cases) {
        const std::optional<Answer> answer = co_await execute_task(agent, task_for(agent, "Hi", role));
        EXPECT_EQ(json::to_text(answer), json::to_text(Answer{.node = "ada", .text = text, .mock = true}));
    }
}

ASYNC_TEST(Execute, RefusesAWrongTaskEvenWhenBusyAndDeclinesARightOne) {
    const Agent agent = co_await setup_engine({}, {.name = "ada", .model = "demo"});
    // With the slot held, the cases below must still give their own errors, which shows that a
    // task is checked before a slot is sought. The right task at the end gives an empty optional,
    // not an error.
    const Permit taken = co_await agent.slot_semaphore.acquire();
    const std::pair<Task, std::string> cases[] = {
        {{.model = "other", .instance = agent.registration.instance}, "Instance mismatch"},
        {{.model = "demo", .instance = std::string(32, '0')}, "Instance mismatch"},
        {task_for(agent, " \n\u00A0"), "Invalid prompt"},
        {task_for(agent, std::string(max_prompt_size + 1, 'x')), "Invalid prompt"},
    };
    for (const auto& [task, message] : cases) {
        EXPECT_EQ(co_await message_of(execute_task(agent, task)), message);
    }
    EXPECT_FALSE(co_await execute_task(agent, task_for(agent, "Hi")));
}

ASYNC_TEST(Execute, AnAbandonedCallKeepsItsSlotUntilTheEngineIsDone) {
    EngineServer server;
    Agent agent = co_await setup_engine({}, {.name = "ada", .model = "demo"});
    // Switched only after the set-up: setting up Ollama would itself ask the server, which holds
    // requests until it has an answer.
    agent.engine = Engine::Ollama;
    agent.endpoint_url = "http://" + server.address();

    const TaskHandle caller = spawn(ask(agent));
    // Aborting before the call has its slot would prove nothing about keeping it.
    co_await eventually([&] { return agent.slot_semaphore.available() == 0; });
    caller.abort();
    EXPECT_EQ(co_await message_of(caller.join()), "task was cancelled");
    // The caller has ended, yet the slot is still taken, so a right task is declined.
    EXPECT_FALSE(co_await execute_task(agent, task_for(agent, "Hi")));

    server.answer_with(200, R"({"response": "Hello"})");
    co_await eventually([&] { return agent.slot_semaphore.available() == 1; });
}

ASYNC_TEST(Execute, AnEmbeddedAgentLivesThroughAFailedTask) {
    const ModelsFolder models;
    const Config config{.name = "ada", .model = "m.gguf", .engine = Engine::Embedded};
    // The folder is still empty here, so the set-up fails on the missing file.
    EXPECT_EQ(co_await message_of(setup_engine({}, config)), "No such file or directory");
    // The damaged model loads, so the set-up takes it; its task then makes llama.cpp throw.
    models.add("m.gguf", {.answer = {"Hello"}, .misspelt_byte = 'i'});
    const Agent agent = co_await setup_engine({}, config);
    EXPECT_EQ(co_await message_of(execute_task(agent, task_for(agent, "Hi"))),
              "Cannot tokenize the prompt: llama.cpp threw _Map_base::at");

    // Replaces the damaged file without a new set-up. The same agent then answers, so the model is
    // read again after the failed task.
    models.add("m.gguf", {.answer = {"Hello"}});
    EXPECT_EQ(co_await message_of(execute_task(agent, task_for(agent, std::string(4000, 'x')))),
              "Input exceeds local context");
    EXPECT_EQ(json::to_text(co_await execute_task(agent, task_for(agent, "Hi"))),
              R"({"failed":false,"node":"ada","text":"Hello","mock":false})");
}

} // namespace
} // namespace tallowick
