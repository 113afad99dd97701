#include "coordinator/plan_goal.hpp"
#include "coordinator/run_plan.hpp"
#include "main/client_road.hpp"
#include "main/print_result.hpp"
#include "main/roads.hpp"

#include <algorithm>

namespace tallowick {
namespace {

/// The answers of the modules and of the merge. The plan itself is not a result here.
Async<std::vector<Answer>> run_goal(const std::vector<std::string>& prompts, const DispatchTarget& target) {
    if (prompts.size() != 1) {
        throw Error("Expected a single goal");
    }
    std::vector<Answer> answers = co_await plan_goal(prompts.front(), target);
    answers.erase(answers.begin());
    co_return answers;
}

} // namespace

Async<> follow_road(const Cli& cli, const Cli::Run& run) {
    const DispatchTarget target{.room = co_await enter_room(cli.hub, cli.room_id), .model = run.model};
    const std::vector<Answer> answers =
        co_await (run.plan ? run_goal(run.prompts, target) : run_prompts(run.prompts, target));
    unwrap(print_result(answers));
    if (std::ranges::any_of(answers, &Answer::failed)) {
        throw Error("Task failed");
    }
}

} // namespace tallowick
