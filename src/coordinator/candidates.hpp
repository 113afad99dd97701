#pragma once

#include "agents/agent.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallowick {

/// Where a prompt may go.
struct DispatchTarget {
    /// The agents of this process.
    std::vector<Agent> agents;
    /// Its id is 0 when no room is joined.
    RoomConnection room;
    std::string model;
};

/// The agents of this process and then the room's other workers, of every model. Fails only when the directory does
/// and the target has no agents of its own.
Async<std::vector<Peer>> available_agents(const DispatchTarget& target);

/// Those candidates that may take a prompt for the target's model, least loaded first. `index` is the job's position
/// in its batch, which spreads a batch over equally loaded agents; `pinned` is the one instance that may take it.
Result<std::vector<Peer>> order_candidates(std::vector<Peer> candidates, const DispatchTarget& target,
                                           std::uint64_t index, const std::optional<std::string>& pinned);

/// The agent of this process with that instance, or null.
const Agent* find_agent(const DispatchTarget& target, std::string_view instance);

} // namespace tallowick
