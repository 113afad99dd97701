#include "gui/server.hpp"
#include "main/client_road.hpp"
#include "main/local_directory.hpp"
#include "main/roads.hpp"
#include "mqtt/join.hpp"
#include "room/listing.hpp"

#include <algorithm>

namespace tallowick {
namespace {

Async<RoomConnection> join_first_open_room(const RoomConnection& directory) {
    const std::vector<Room> rooms = co_await fetch_rooms(directory);
    const auto open = std::ranges::find(rooms, false, &Room::is_protected);
    if (open == rooms.end()) {
        throw Error("No open room");
    }
    co_return co_await join_room(directory, open->id, Login{});
}

Async<RoomConnection> starting_room(const Cli& cli, const Cli::Peer& peer) {
    if (peer.standalone) {
        co_return co_await enter_room(co_await start_local_directory(), cli.room_id);
    }
    if (cli.room_id) {
        co_return co_await enter_room(cli.hub, cli.room_id);
    }
    RoomConnection local_mode = directory_tls_client(cli.hub);
    if (peer.auto_join) {
        co_return (co_await attempt(join_first_open_room(local_mode))).value_or(local_mode);
    }
    co_return local_mode;
}

} // namespace

Async<> follow_road(const Cli& cli, const Cli::Peer& peer) {
    co_await console_server(
        co_await starting_room(cli, peer),
        {.gguf = peer.gguf, .bridge_file = peer.bridge, .port = peer.ui, .open_browser = peer.open});
}

} // namespace tallowick
