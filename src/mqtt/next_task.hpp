#pragma once

#include "platform/mqtt/client.hpp"
#include "records/work.hpp"
#include "room/connection.hpp"

#include <string>
#include <string_view>

namespace tallowick {

struct OpenedWork {
    Work work;
    /// The key that opened it, which also seals its answer.
    std::string key;
};

/// Waits for the next job on the task topic of `instance` that opens and can be read, and drops any other in silence.
/// In accounts mode it first claims each job's key at the hub. Fails only when the connection does.
Async<OpenedWork> next_task(mqtt::Client& client, const RoomConnection& room, std::string_view instance);

} // namespace tallowick
