#pragma once

#include "accounts/state.hpp"
#include "platform/json/value.hpp"
#include "records/action.hpp"

#include <string_view>

namespace tallowick {

/// Serves the two actions on the transcript of the caller's joined room. Neither leaves an audit record.
///
/// "publish" adds the line `name`, spoken by `role`. "transcript" reads a page: the newest lines when `target` is 0,
/// else those just after the line `target`, or just before it when `kind` is "older".
Async<json::Value> room_transcript(const AccountsState& state, std::string_view digest, const Action& action);

} // namespace tallowick
