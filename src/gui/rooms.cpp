/*
 * Lists a directory's rooms and moves the console into one. The slow exchange with the directory
 * happens without a lock; only the switch itself takes the room.
 */
#include "gui/routes.hpp"
#include "mqtt/join.hpp"
#include "platform/runtime/task.hpp"
#include "room/listing.hpp"

namespace tallowick {
namespace {

Async<> enter_static_room(ConsoleState state, RoomConnection joined) {
    const auto room = co_await state.room->write();
    // Checked under the write lock, because the user may have signed in to a hub while the join
    // was under way.
    if (room->accounts) {
        throw Error(sign_out_first);
    }
    co_await switch_console_room(state, *room, std::move(joined));
}

} // namespace

Async<http::Response> console_rooms(const http::Request& request) {
    const auto connect = http::read_json_body<Connect>(request);
    co_return http::json_response(co_await fetch_rooms(unwrap(directory_client_for(connect.host, connect.port))));
}

Async<http::Response> console_join(const ConsoleState& state, const http::Request& request) {
    const auto connect = http::read_json_body<Connect>(request);
    RoomConnection directory = unwrap(directory_client_for(connect.host, connect.port));
    if (!connect.room) {
        throw Error("Choose a room");
    }
    RoomConnection joined = co_await join_room(std::move(directory), *connect.room, {connect.user, connect.password});
    // A request dropped before this point leaves the console where it was; from here the switch
    // finishes regardless.
    co_await run_to_end(enter_static_room(state, std::move(joined)));
    co_return http::json_response(true);
}

} // namespace tallowick
