#pragma once

#include "coordinator/candidates.hpp"
#include "records/plan.hpp"
#include "records/work.hpp"

namespace tallowick {

/// Runs each module as a job of its own as soon as its dependencies have answered, and gives the answers in plan order.
/// With `merge`, and when every module has succeeded, the target's model combines them into one more answer.
///
/// A module that fails is an answer that has `failed`; the run itself fails only for a plan that `validate_plan`
/// refuses. Cancelling the run cancels its modules.
Async<std::vector<Answer>> run_plan(std::vector<Module> modules, const DispatchTarget& target, std::string_view goal,
                                    bool merge);

/// Runs the prompts side by side on the target's model, and gives one answer for each, in their order.
Async<std::vector<Answer>> run_prompts(std::vector<std::string> prompts, const DispatchTarget& target);

} // namespace tallowick
