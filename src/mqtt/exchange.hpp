#pragma once

#include "records/work.hpp"
#include "room/connection.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

/// How long a requester waits for the result of one job.
inline constexpr Duration answer_limit = 190s;

/// Carries one sealed job to the worker `task.instance` and its reply back, over a connection that lasts for just this
/// call. Gives nothing when the worker had no free slot. `key` is the room's token, or in accounts mode the key that
/// the hub has issued for `ticket`.
Async<std::optional<Answer>> exchange_job(const RoomConnection& room, std::string ticket, Task task,
                                          std::string_view key, Duration limit = answer_limit);

} // namespace tallowick
