/*
 * Moves local agents into and out of a room. The worker handle marks an agent as published, and
 * both ways out empty it through one helper, then either withdraw the worker or just abort it.
 */
#include "gui/local_agent.hpp"

#include "agents/presets.hpp"
#include "platform/crypto/random.hpp"
#include "platform/os/output.hpp"

namespace tallowick {
namespace {

/// An instance is published only once: its next worker would not know which tickets have been answered.
std::optional<WorkerHandle> take_worker(LocalAgent& local) {
    if (local.worker) {
        local.agent.registration.instance = random_hex128();
    }
    // A plain move would leave the optional engaged, and the agent would still look published.
    return std::exchange(local.worker, std::nullopt);
}

} // namespace

LocalAgent make_local_agent(Config config, Agent agent) {
    const bool share = !uses_local_server(config.engine);
    return {.config = std::move(config), .agent = std::move(agent), .share = share};
}

Async<> publish_agent(const RoomConnection& room, LocalAgent& local) {
    // Set even for an agent that stays private, so it never keeps a room the console has left.
    local.agent.room = room;
    if (room.room_id == 0 || !local.share) {
        co_return;
    }
    try {
        local.worker = co_await spawn_worker_loop(room, local.agent);
    } catch (const Error& error) {
        // The wish to share is untouched, so the next call tries again.
        print_diagnostic("Agent remains private: " + error.message());
    }
}

Async<> unpublish_agent(const RoomConnection& room, LocalAgent& local) {
    if (auto worker = take_worker(local)) {
        co_await withdraw_worker(room, *std::move(worker));
    }
}

void abandon_agent(LocalAgent& local) {
    if (const auto worker = take_worker(local)) {
        worker->loop.abort();
    }
}

} // namespace tallowick
