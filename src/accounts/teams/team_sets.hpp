#pragma once

#include "accounts/state.hpp"
#include "platform/http/headers.hpp"
#include "platform/json/value.hpp"
#include "records/action.hpp"

#include <string_view>

namespace tallowick {

/// Serves the actions on the team sets of the caller's joined room. A set is a named sequence of steps, each a task
/// for one of the agents that the set has approved.
///
/// "runSet" gives the agents' replies. The others give the room's sets as the caller may see them, after the change
/// that they have made and audited, if any.
Async<json::Value> team_sets(const AccountsState& state, const http::Headers& headers, std::string_view digest,
                             const Action& action);

} // namespace tallowick
