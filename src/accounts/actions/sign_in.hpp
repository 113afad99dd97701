#pragma once

#include "accounts/state.hpp"
#include "platform/json/value.hpp"
#include "records/action.hpp"

// The two actions that need no session. Each answers {"token": ...}, the only time that the token is ever shown.
namespace tallowick::actions {

/// Makes the root user and the public room "Commons" in an empty store, for whoever knows the set-up credential.
Async<json::Value> setup(const AccountsState& state, const Action& action);

/// Opens a session on `device`, joined to the user's personal room.
Async<json::Value> login(const AccountsState& state, const Action& action);

} // namespace tallowick::actions
