/*
 * Admits a client to the room socket. The upgrade handler checks the request, takes a slot,
 * authenticates the session against the store, and then hands the WebSocket to
 * mqtt_socket_session. The context and the slot move into that session's handler and last as long
 * as it does.
 */
#include "accounts/socket/admission.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/session.hpp"
#include "accounts/socket/relay_session.hpp"
#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "platform/mqtt/limits.hpp"

#include <algorithm>

namespace tallowick {
namespace {

constexpr std::size_t max_room_sockets = 256;
constexpr std::string_view subprotocol = "mqtt";

// The header is a comma-separated list, so "chat, mqtt" matches at its second entry once that is
// trimmed.
bool offers_subprotocol(const http::Headers& headers) {
    return std::ranges::any_of(split(headers.get("sec-websocket-protocol").value_or(""), ','),
                               [](std::string_view offer) { return trim(offer) == subprotocol; });
}

Async<http::Response> room_socket_upgrade(const AccountsState& state, const Semaphore& socket_slots,
                                          const http::Request& request) {
    http::expect_websocket_upgrade(request);
    SocketContext context{.state = state, .digest = unwrap(bearer_digest(request.headers))};

    // Taken before the store is asked, so a request that finds no slot costs no query. It does not
    // wait: with 256 sockets open, the next is refused.
    std::optional<Permit> slot = socket_slots.try_acquire();
    require(slot.has_value(), codes::slow_down);

    const auto room = parse_unsigned<std::uint16_t>(request.headers.get("x-tallowick-room").value_or(""));
    require(room.has_value(), codes::bad_input);
    // Must be set before authenticate_socket, which checks membership of context.room.
    context.room = *room;
    context.session = co_await authenticate_socket(context);
    require(offers_subprotocol(request.headers), codes::bad_input);

    // Whatever ends the socket, the client hears nothing of why.
    const http::WebSocketSettings settings{
        .subprotocol = std::string(subprotocol), .max_message_size = mqtt::framed_packet_limit, .ends_silently = true};
    // The closure owns the context because mqtt_socket_session takes it by reference, and the
    // local one ends with this coroutine.
    co_return http::accept_websocket(request, settings,
                                     [context = std::move(context), slot = std::move(slot)](http::WebSocket& client) {
                                         return mqtt_socket_session(client, context);
                                     });
}

} // namespace

http::Router room_socket_router(const AccountsState& state) {
    http::Router router;
    // The semaphore is made once, with the route, so that all upgrades count against the same
    // slots.
    router.get("/mqtt", std::bind_front(room_socket_upgrade, state, Semaphore(max_room_sockets)));
    return router;
}

} // namespace tallowick
