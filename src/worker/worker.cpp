/*
 * Brings an agent online in a room and takes it off again. Starting goes from engine setup through
 * the first connection to a background loop, whose handle is what withdrawing needs.
 */
#include "worker/worker.hpp"

#include "agents/presets.hpp"
#include "agents/setup.hpp"
#include "worker/presence.hpp"
#include "worker/task_loop.hpp"

namespace tallowick {
namespace {

void require_publishable(Engine engine) {
    if (uses_local_server(engine)) {
        throw Error("External endpoints are private");
    }
}

} // namespace

Async<WorkerHandle> start_worker(RoomConnection room, Config config) {
    // Refused before the setup, and checked again below for agents that arrive already set up.
    require_publishable(config.engine);
    Agent agent = co_await setup_engine(room, std::move(config));
    co_return co_await spawn_worker_loop(std::move(room), std::move(agent));
}

Async<WorkerHandle> spawn_worker_loop(RoomConnection room, Agent agent) {
    if (room.room_id == 0) {
        throw Error("Choose a room");
    }
    require_publishable(agent.engine);
    agent.room = std::move(room);
    // Awaited before the spawn, so a failed first connection reaches the caller.
    mqtt::Client client = co_await connect_worker(agent);
    co_return WorkerHandle{agent.registration, spawn(worker_loop(agent, std::move(client)))};
}

Async<> withdraw_worker(RoomConnection room, WorkerHandle worker) {
    worker.loop.abort();
    // Waiting for the loop keeps its heartbeat from registering the worker again after it has
    // left.
    co_await attempt(worker.loop.join());
    // A directory that misses the departure forgets the worker once its registration is stale.
    co_await attempt(leave_room(room, std::move(worker.registration)));
}

} // namespace tallowick
