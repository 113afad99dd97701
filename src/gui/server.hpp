#pragma once

#include "platform/runtime/async.hpp"
#include "records/config.hpp"
#include "room/connection.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallowick {

struct ConsoleSettings {
    /// The agents to start with.
    std::vector<Config> gguf;
    /// Where to write the bridge's access file. Without it the bridge is off.
    std::optional<std::string> bridge_file;
    /// 0 takes a free port.
    std::uint16_t port = 0;
    bool open_browser = false;
};

/// Serves the console on loopback, in that room or, with room id 0, in local mode. Ends only by failing to start.
Async<> console_server(RoomConnection room, ConsoleSettings settings);

} // namespace tallowick
