/*
 * Turns a goal into a plan by asking a model for one, then has the plan run. The models of the
 * live agents limit the planner twice: they are listed in its prompt, and its reply is checked
 * against the same list. The reply is read as JSON and goes to `run_plan`, which checks the
 * dependencies itself.
 */
#include "coordinator/plan_goal.hpp"

#include "coordinator/dispatch.hpp"
#include "coordinator/plan_prompts.hpp"
#include "coordinator/run_plan.hpp"

#include <algorithm>

namespace tallowick {
namespace {

/// One entry for each agent, so a planner also sees how many serve a model.
std::vector<std::string> live_models(const std::vector<Peer>& candidates) {
    std::vector<std::string> models;
    for (const Peer& candidate : candidates) {
        if (!candidate.info.mock) {
            models.push_back(candidate.info.model);
        }
    }
    return models;
}

bool is_among(const std::vector<std::string>& models, std::string_view model) {
    return std::ranges::find(models, model) != models.end();
}

// Checks the count and the models only. A plan of one module is refused here, although `run_plan`
// would accept it.
Result<std::vector<Module>> read_plan(std::string_view text, const std::vector<std::string>& allowed_models) {
    Result<Plan> plan = json::from_text<Plan>(text);
    if (!plan) {
        return fail(Error("Invalid JSON plan", plan.error()));
    }
    const auto is_allowed = [&](const Module& module) { return is_among(allowed_models, module.model); };
    if (plan->modules.size() < min_planned_modules || plan->modules.size() > max_planned_modules ||
        !std::ranges::all_of(plan->modules, is_allowed)) {
        return fail("Invalid plan or target");
    }
    return std::move(plan->modules);
}

} // namespace

Async<std::vector<Answer>> plan_goal(std::string_view goal, const DispatchTarget& target) {
    const std::vector<std::string> allowed_models = live_models(co_await available_agents(target));
    // Mock agents are not in the list, so a target that only they serve fails before any prompt is
    // sent.
    if (!is_among(allowed_models, target.model)) {
        throw Error("Planning requires a live model");
    }
    Answer planner = co_await dispatch_prompt(planner_prompt(goal, allowed_models), target, {.structured = true});
    std::vector<Answer> answers =
        co_await run_plan(unwrap(read_plan(planner.text, allowed_models)), target, goal, true);
    // The planner goes in front, so the answer of module 1 is at index 1.
    answers.insert(answers.begin(), std::move(planner));
    co_return answers;
}

} // namespace tallowick
