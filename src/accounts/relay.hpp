#pragma once

#include "accounts/error_codes.hpp"
#include "accounts/state.hpp"
#include "platform/http/headers.hpp"
#include "records/work.hpp"

#include <cstdint>
#include <expected>

namespace tallowick {

/// Puts `task` to the worker `task.instance` through the hub's own broker, as a job of the bearer in `headers`, and
/// tries only once. The caller must not hold the store's lock.
///
/// A refused ticket is thrown. Whatever goes wrong after that is given as "agentBusy", "agentFailed", or
/// "agentUnavailable" with the status 502.
Async<std::expected<Answer, ErrorCode>> ask_agent_via_broker(const AccountsState& state, const http::Headers& headers,
                                                             Task task, std::uint16_t room);

} // namespace tallowick
