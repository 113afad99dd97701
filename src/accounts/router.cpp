/*
 * Builds the hub's HTTP router over one opened store. The routes here read the room, operation and
 * body from the request, call the dispatcher or the room operations, and wrap the result as JSON.
 * They throw their failures, and the error handler turns these into answers by status.
 */
#include "accounts/router.hpp"

#include "accounts/answer.hpp"
#include "accounts/dispatcher.hpp"
#include "accounts/downloads.hpp"
#include "accounts/portal/router.hpp"
#include "accounts/room_operations.hpp"
#include "accounts/socket/admission.hpp"
#include "assets/routers.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_room_op_size = 16'384;

Async<http::Response> accounts_route(const AccountsState& state, const http::Request& request) {
    co_return http::json_response(
        co_await account_dispatcher(state, request.headers, http::read_json_body<Action>(request)));
}

Async<http::Response> room_op_route(const AccountsState& state, const http::Request& request) {
    const std::uint16_t room = http::u16_parameter(request, "room");
    // The body stays plain JSON here, as its type depends on the operation.
    const auto body = http::read_json_body<json::Value>(request);
    co_return http::json_response(
        co_await room_op_handler(state, request.headers, room, request.parameters.at("op"), body));
}

Async<http::Response> room_nodes_route(const AccountsState& state, const http::Request& request) {
    co_return http::json_response(co_await room_nodes(state, request.headers, http::u16_parameter(request, "room")));
}

http::Router accounts_router(const AccountsState& state) {
    http::Router router;
    // `bind_front` stores a copy of `state` in each of these routes. They need it, since the
    // reference is to a temporary that is gone once the router has been returned.
    router.post("/v1/accounts", std::bind_front(accounts_route, state), max_action_size)
        .post("/v1/{room}/{op}", std::bind_front(room_op_route, state), max_room_op_size)
        .get("/v1/{room}/nodes", std::bind_front(room_nodes_route, state))
        .merge(room_socket_router(state))
        .merge(portal_router(state))
        .on_error([](const Error& error) { return failure_answer(error_status(error)); });
    router.merge(downloads_router()).merge(console_assets_router()).merge(portal_pages_router());
    return router;
}

} // namespace

Async<http::Router> open_accounts_store(std::string database_url, SocketAddress broker_address) {
    // The store is opened before anything else, so a router exists only when that has succeeded.
    std::shared_ptr<Store> store = co_await open_store(std::move(database_url));
    co_return accounts_router(co_await assemble_state(std::move(store), broker_address));
}

} // namespace tallowick
