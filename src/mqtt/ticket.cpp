#include "mqtt/ticket.hpp"

#include "records/characters.hpp"

namespace tallowick {

Async<std::string> ticket_request(const RoomConnection& room, std::string_view operation, Grant grant) {
    if (!is_hex128(grant.ticket)) {
        throw Error("Invalid ticket");
    }
    co_return co_await http::fetch_json<std::string>(room_op_request(room, operation).json_body(grant).within(5s));
}

} // namespace tallowick
