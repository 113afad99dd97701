#include "main/client_road.hpp"
#include "main/print_result.hpp"
#include "main/roads.hpp"
#include "room/listing.hpp"

namespace tallowick {

Async<> follow_road(const Cli& cli, const Cli::List&) {
    const RoomConnection room = co_await enter_room(cli.hub, cli.room_id);
    unwrap(print_result(co_await fetch_room_nodes(room)));
}

} // namespace tallowick
