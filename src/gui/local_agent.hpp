#pragma once

#include "agents/agent.hpp"
#include "records/config.hpp"
#include "worker/worker.hpp"

#include <optional>

namespace tallowick {

/// An agent that the console has started.
struct LocalAgent {
    Config config;
    Agent agent;
    /// Present exactly while the agent is published in the joined room.
    std::optional<WorkerHandle> worker;
    /// The user's wish: publish the agent whenever a room is joined.
    bool share = false;
};

/// Not yet published. It wishes to be, unless its engine is one that never is.
LocalAgent make_local_agent(Config config, Agent agent);

/// Moves the agent to that room, and publishes it there if it is to be shared. When that fails, says so on standard
/// error and leaves the agent private.
Async<> publish_agent(const RoomConnection& room, LocalAgent& local);

/// Takes a published agent out of that room, tells the directory if it can, and gives the agent a fresh instance.
Async<> unpublish_agent(const RoomConnection& room, LocalAgent& local);

/// The same without waiting and without a word to the directory, which no longer takes the session's requests.
void abandon_agent(LocalAgent& local);

} // namespace tallowick
