#pragma once

#include "accounts/teams/caller.hpp"
#include "platform/json/value.hpp"

namespace tallowick {

/// The room's sets on which the caller has a level, by name. Every level sees the steps, "PWR" also the approved
/// agents, and "ADM" also the access list.
Async<json::Value> list_sets(postgres::Client& db, std::int64_t room, TeamCaller caller);

} // namespace tallowick
