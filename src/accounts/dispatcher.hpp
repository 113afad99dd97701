#pragma once

#include "accounts/state.hpp"
#include "platform/http/headers.hpp"
#include "platform/json/value.hpp"
#include "records/action.hpp"

namespace tallowick {

/// The limit of a request body that holds an `Action`.
inline constexpr std::size_t max_action_size = 524'288;

/// Carries out one account action for the bearer in `headers`, and gives its answer. A failure is for `error_status`.
/// Whether it fails or is cancelled, an action leaves its whole change with its audit record, or nothing.
Async<json::Value> account_dispatcher(const AccountsState& state, const http::Headers& headers, Action action);

} // namespace tallowick
