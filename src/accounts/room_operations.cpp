/*
 * Serves a room's worker list and the operations on it, under the store's lock. The membership
 * check is sent first, and a second statement may follow before its answer is read, but that
 * result is used only once the check has passed. "register" and "leave" go to the registry; every
 * other operation name goes down the ticket path, where an unknown one is refused.
 */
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

// Gives nothing instead of failing, so that the caller's membership is judged before the form of
// its body.
std::optional<Grant> read_grant(const json::Value& body) {
    Result<Grant> grant = json::from_value<Grant>(body);
    if (!grant || !is_hex128(grant->ticket)) {
        return std::nullopt;
    }
    return *std::move(grant);
}

/// The look-up of the grant's worker travels with the caller's check, and counts only once that has passed.
Async<json::Value> ticket_operation(const AccountsState& state, postgres::Client& db, postgres::Pending visit,
                                    std::uint16_t room, std::string_view operation, std::optional<Grant> grant) {
    std::optional<postgres::Pending> worker;
    if (grant) {
        worker = send_online_worker(db, room, grant->instance);
    }
    // A bad grant is refused only after this, so a caller who is no member gets "denied" or
    // "expired" whatever the body holds.
    const std::int64_t sid = (co_await room_member(std::move(visit))).session.sid;
    require(grant.has_value(), codes::bad_input);

    // The grant is present here, and so is the look-up, as it was sent under the same condition.
    const TicketRequest request{db, *state.pending, sid, room, *grant, std::move(*worker)};
    if (operation == "issue") {
        co_return co_await issue_ticket(request);
    }
    require(operation == "claim", codes::denied);
    co_return co_await claim_ticket(request);
}

} // namespace

Async<std::vector<Peer>> room_nodes(const AccountsState& state, const http::Headers& headers, std::uint16_t room) {
    const std::string digest = unwrap(bearer_digest(headers));
    const Profiles wanted = headers.get("x-tallowick-profile") == "1" ? Profiles::listed : Profiles::left_out;

    const auto db = co_await state.store->lock();
    // Both statements go at once; the list counts only if the check passes.
    postgres::Pending visit = send_room_visit(*db, digest, room);
    postgres::Pending list = send_online_agents(*db, room, wanted);
    // Only its failure matters here, not its value. It is `room_visitor` and not `room_member`, so
    // that guests see the list.
    co_await room_visitor(std::move(visit));
    co_return co_await online_agents(std::move(list));
}

Async<json::Value> room_op_handler(const AccountsState& state, const http::Headers& headers, std::uint16_t room,
                                   std::string_view operation, const json::Value& body) {
    const std::string digest = unwrap(bearer_digest(headers));
    const auto db = co_await state.store->lock();
    postgres::Pending visit = send_room_visit(*db, digest, room);
    if (operation != "register" && operation != "leave") {
        co_return co_await ticket_operation(state, *db, std::move(visit), room, operation, read_grant(body));
    }
    const std::int64_t sid = (co_await room_member(std::move(visit))).session.sid;

    if (operation == "register") {
        co_await register_agent(*db, sid, room, read_registration(body));
        co_return nullptr;
    }
    // The whole registration must be valid, though only its instance is used.
    co_await withdraw_agent(*db, sid, read_registration(body).instance);
    co_return nullptr;
}

} // namespace tallowick
