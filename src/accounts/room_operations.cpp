#include "accounts/room_operations.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/job_tickets.hpp"
#include "accounts/node_registry.hpp"
#include "accounts/room_member.hpp"
#include "records/characters.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_engine_name_size = 64;

Registration read_registration(const json::Value& body) {
    Result<Registration> worker = json::from_value<Registration>(body);
    require(worker && valid_registration(*worker) && worker->engine.size() <= max_engine_name_size, codes::bad_input);
    return *std::move(worker);
}

Grant read_grant(const json::Value& body) {
    Result<Grant> grant = json::from_value<Grant>(body);
    require(grant && is_hex128(grant->ticket), codes::bad_input);
    return *std::move(grant);
}

} // namespace

Async<std::vector<Peer>> room_nodes(const AccountsState& state, const http::Headers& headers, std::uint16_t room) {
    const std::string digest = unwrap(bearer_digest(headers));
    const Profiles wanted = headers.get("x-tallowick-profile") == "1" ? Profiles::listed : Profiles::left_out;

    const auto db = co_await state.store->lock();
    co_await room_visitor(*db, digest, room);
    co_return co_await online_agents(*db, room, wanted);
}

Async<json::Value> room_op_handler(const AccountsState& state, const http::Headers& headers, std::uint16_t room,
                                   std::string_view operation, const json::Value& body) {
    const std::string digest = unwrap(bearer_digest(headers));
    const auto db = co_await state.store->lock();
    const std::int64_t sid = (co_await room_member(*db, digest, room)).session.sid;

    if (operation == "register") {
        co_await register_agent(*db, sid, room, read_registration(body));
        co_return nullptr;
    }
    if (operation == "leave") {
        co_await withdraw_agent(*db, sid, read_registration(body).instance);
        co_return nullptr;
    }

    const Grant grant = read_grant(body);
    const TicketRequest request{*db, *state.pending, sid, room, grant};
    if (operation == "issue") {
        co_return co_await issue_ticket(request);
    }
    require(operation == "claim", codes::denied);
    co_return co_await claim_ticket(request);
}

} // namespace tallowick
