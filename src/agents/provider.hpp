#pragma once

#include "agents/agent.hpp"
#include "platform/runtime/async.hpp"
#include "records/work.hpp"

#include <string>

namespace tallowick {

/// The engine's reply to the task's prompt, which is preceded by the instruction of the task's role or else of the
/// agent's profile. One request and one answer: no history and no retry.
Async<std::string> call_provider(const Agent& agent, const Task& task);

} // namespace tallowick
