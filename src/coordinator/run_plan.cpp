/*
 * Runs the modules of a plan side by side, as far as their dependencies allow. A scheduling loop
 * starts whatever is ready, waits for one task to end, records its answer and looks again. Only
 * this loop writes the stages and answers; the tasks hand their results back through the group.
 * Failures travel as answers, so one failed module does not stop the others.
 */
#include "coordinator/run_plan.hpp"

#include "coordinator/dispatch.hpp"
#include "coordinator/plan_prompts.hpp"
#include "coordinator/validate_plan.hpp"
#include "platform/runtime/task_group.hpp"

#include <algorithm>

namespace tallowick {
namespace {

// A module is `done` when it has an answer, even a failed one or one given without running.
enum class Stage : std::uint8_t { waiting, running, done };

struct ModuleResult {
    std::size_t index;
    Answer answer;
};

// Turns an error of the dispatch into a failed answer. The index goes on to the ordering of
// candidates, where it makes equally loaded agents take turns.
Async<Answer> answer_or_failure(std::string_view prompt, const DispatchTarget& target, std::size_t index) {
    Result<Answer> answer = co_await attempt(dispatch_prompt(prompt, target, {.index = index}));
    co_return answer ? *std::move(answer) : failed_answer(answer.error().message());
}

// Takes its arguments by value, because the task outlives the loop step that spawned it and the
// temporaries made there.
Async<ModuleResult> module_task(DispatchTarget target, std::string prompt, std::size_t index) {
    co_return ModuleResult{index, co_await answer_or_failure(prompt, target, index)};
}

Async<std::vector<Answer>> run_modules(std::span<const Module> modules, const DispatchTarget& target,
                                       std::string_view goal) {
    std::vector<Stage> stages(modules.size(), Stage::waiting);
    std::vector<Answer> answers(modules.size());
    const auto is_done = [&](std::uint64_t number) { return stages[number - 1] == Stage::done; };
    const auto has_failed = [&](std::uint64_t number) { return answers[number - 1].failed; };

    TaskGroup<ModuleResult> tasks;
    for (;;) {
        // Dependencies point backwards, so one pass carries a failure through to all that depends on it.
        for (std::size_t index = 0; index < modules.size(); ++index) {
            const Module& module = modules[index];
            // A module without dependencies passes this test at once, so all of those start in the
            // first pass.
            if (stages[index] != Stage::waiting || !std::ranges::all_of(module.deps, is_done)) {
                continue;
            }
            // Asked only when all dependencies are done; before that, an unset answer would say
            // nothing about failure. If module 1 fails, module 2 with deps [1] is settled here,
            // and module 3 with deps [2] later in the same pass.
            if (std::ranges::any_of(module.deps, has_failed)) {
                stages[index] = Stage::done;
                answers[index] = failed_answer("Dependency failed");
            } else {
                stages[index] = Stage::running;
                tasks.spawn(module_task({target.agents, target.room, module.model},
                                        module_prompt(goal, module, index + 1, answers), index));
            }
        }
        // Nothing comes back once no task is left. By then no module can still be waiting, since
        // the first waiting one would have had all its dependencies done and been started or
        // failed above.
        std::optional<ModuleResult> ended = co_await tasks.next();
        if (!ended) {
            co_return answers;
        }
        stages[ended->index] = Stage::done;
        answers[ended->index] = std::move(ended->answer);
    }
}

} // namespace

Async<std::vector<Answer>> run_plan(std::vector<Module> modules, const DispatchTarget& target, std::string_view goal,
                                    bool merge) {
    // Must come first: the scheduler and the prompts use dependency numbers as indices without
    // checking them.
    unwrap(validate_plan(modules));
    std::vector<Answer> answers = co_await run_modules(modules, target, goal);
    if (merge && std::ranges::none_of(answers, &Answer::failed)) {
        const std::string prompt = merge_prompt(goal, modules, answers);
        // A failed merge is appended as a failed answer, and the module answers are kept.
        answers.push_back(co_await answer_or_failure(prompt, target, 0));
    }
    co_return answers;
}

Async<std::vector<Answer>> run_prompts(std::vector<std::string> prompts, const DispatchTarget& target) {
    std::vector<Module> modules;
    modules.reserve(prompts.size());
    for (std::string& prompt : prompts) {
        modules.push_back({.model = target.model, .prompt = std::move(prompt)});
    }
    // The empty goal makes `module_prompt` pass each prompt on as it stands.
    return run_plan(std::move(modules), target, "", false);
}

} // namespace tallowick
