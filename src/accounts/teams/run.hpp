#pragma once

#include "accounts/state.hpp"
#include "platform/http/headers.hpp"
#include "platform/json/value.hpp"
#include "records/action.hpp"

#include <string_view>

namespace tallowick {

/// Runs the steps of the set `target` one after another. Each agent is given the goal `name`, the replies before its
/// own, and its task. The caller's rights are checked anew at every step, and a set that has changed since the first
/// ends the run with "conflict". The store's lock is free while an agent works.
Async<json::Value> run_set(const AccountsState& state, const http::Headers& headers, std::string_view digest,
                           const Action& action);

} // namespace tallowick
