#pragma once

#include "accounts/state.hpp"
#include "platform/json/value.hpp"

#include <string_view>

namespace tallowick::actions {

/// Who the caller is and where it stands, with the rooms, users, sessions, audit records and members that it may see.
Async<json::Value> info(const AccountsState& state, std::string_view digest);

} // namespace tallowick::actions
