#pragma once

#include "bridge/state.hpp"
#include "coordinator/candidates.hpp"
#include "feed/conversation_feed.hpp"
#include "gui/local_agent.hpp"
#include "platform/runtime/lock.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tallowick {

/// In the order of their launch.
using LocalAgents = std::vector<LocalAgent>;

/// What the console's routes share. Copies refer to the same four things.
///
/// Whoever needs both locks takes `room` first. A request is cancelled when its client hangs up, so a change that has
/// waits between its steps goes through `run_to_end`: it is never left half done.
struct ConsoleState {
    std::shared_ptr<ConversationFeed> feed;
    /// Room id 0 is local mode.
    std::shared_ptr<RwLock<RoomConnection>> room;
    std::shared_ptr<Mutex<LocalAgents>> agents;
    /// Null without --bridge.
    std::shared_ptr<BridgeState> bridge;
};

/// The refusal of a join or a sign-in while the console holds a session.
inline constexpr const char* sign_out_first = "signOutFirst";

/// A copy, so that the lock is free again.
Async<RoomConnection> current_room(const ConsoleState& state);

/// The room and the local agents as they are now. What is dispatched to them is not disturbed by a later move.
Async<DispatchTarget> console_dispatch_target(const ConsoleState& state, std::string model);

/// Replaces the console's `room`, which the caller holds for writing, and takes every local agent along.
Async<> switch_console_room(const ConsoleState& state, RoomConnection& room, RoomConnection next);

} // namespace tallowick
