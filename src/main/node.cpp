#include "main/client_road.hpp"
#include "main/roads.hpp"
#include "worker/worker.hpp"

namespace tallowick {
namespace {

Engine chosen_engine(const Cli::Node& node) {
    if (node.gguf) {
        return Engine::Embedded;
    }
    return node.mock ? Engine::Demo : Engine::Ollama;
}

} // namespace

Async<> follow_road(const Cli& cli, const Cli::Node& node) {
    const RoomConnection room = co_await enter_room(cli.hub, cli.room_id, node.source_ip);
    const Config config{
        .alias = node.alias,
        .name = node.name,
        .model = node.model,
        .endpoint = node.ollama,
        .engine = chosen_engine(node),
        .slots = node.slots,
    };
    const WorkerHandle worker = co_await start_worker(room, config);
    co_await worker.loop.join();
}

} // namespace tallowick
