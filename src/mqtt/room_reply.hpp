#pragma once

#include "platform/mqtt/client.hpp"
#include "records/work.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

/// The payload of the next publication on exactly this topic that is not a retained one.
Async<std::string> next_payload(mqtt::Client& client, std::string_view topic);

/// Waits for a result that opens with `key` and can be read, and passes over any other. Gives nothing for the reply of
/// a worker that had no free slot.
Async<std::optional<Answer>> await_room_reply(mqtt::Client& client, std::string_view topic, std::string_view key,
                                              Duration limit);

} // namespace tallowick
