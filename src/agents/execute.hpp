#pragma once

#include "agents/agent.hpp"
#include "platform/runtime/async.hpp"
#include "records/work.hpp"

#include <optional>

namespace tallowick {

/// Runs the task on the agent's engine in one of its slots, or gives nothing at once when none is free.
/// Fails with "Instance mismatch", "Invalid prompt" or the engine's error.
///
/// When the caller is cancelled, the engine call runs on to its end and keeps its slot until then.
Async<std::optional<Answer>> execute_task(const Agent& agent, Task task);

} // namespace tallowick
