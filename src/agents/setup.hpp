#pragma once

#include "agents/agent.hpp"
#include "platform/runtime/async.hpp"
#include "records/config.hpp"

#include <optional>
#include <string>

namespace tallowick {

/// Checks the settings, proves that the engine can be used, and builds its agent with a fresh instance.
/// A cloud provider's key is taken from the environment.
Async<Agent> setup_engine(RoomConnection room, Config config);

/// The same with a key that `resolve_api_key` has already given.
Async<Agent> setup_engine(RoomConnection room, Config config, std::optional<std::string> api_key);

} // namespace tallowick
