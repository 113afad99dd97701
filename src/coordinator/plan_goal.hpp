#pragma once

#include "coordinator/candidates.hpp"
#include "records/work.hpp"

namespace tallowick {

/// Has a live agent of the target's model split the goal into modules, and runs those with a merge.
/// Gives the planner's answer, and after it all that `run_plan` gives.
Async<std::vector<Answer>> plan_goal(std::string_view goal, const DispatchTarget& target);

} // namespace tallowick
