#pragma once

#include "agents/agent.hpp"
#include "platform/runtime/task.hpp"
#include "records/config.hpp"

namespace tallowick {

/// An agent that is published in a room. Dropping the handle leaves the worker running.
struct WorkerHandle {
    Registration registration;
    /// Never gives up on the broker, so it ends only when it is aborted.
    TaskHandle loop;
};

/// Sets up an engine and publishes it in `room`.
Async<WorkerHandle> start_worker(RoomConnection room, Config config);

/// Publishes an agent in `room`, and returns once it is subscribed and registered there. Fails with "Choose a room",
/// "External endpoints are private" or the error of that first connection, and then leaves nothing running.
Async<WorkerHandle> spawn_worker_loop(RoomConnection room, Agent agent);

/// Stops the worker, waits for that, and tells the directory of `room` that it has left. Never fails.
/// Give the agent a fresh instance before publishing it again: the memory of its tickets ends here.
Async<> withdraw_worker(RoomConnection room, WorkerHandle worker);

} // namespace tallowick
