#pragma once

#include "accounts/pending_tickets.hpp"
#include "platform/postgres/client.hpp"
#include "records/directory.hpp"

#include <cstdint>
#include <string>
#include <string_view>

// Every job is sealed with a key of its own, which the hub gives to the requester and then to the worker.
// Both operations fail with "denied" unless the grant's worker is online in the room.
namespace tallowick {

/// Looks up the grant's worker among the room's online ones, for a `TicketRequest`. Sent before the caller's own
/// check is awaited, it saves the request a trip to the store.
postgres::Pending send_online_worker(postgres::Client& db, std::uint16_t room, std::string_view instance);

/// A member's request about one ticket. The caller holds the store's lock.
struct TicketRequest {
    postgres::Client& db;
    PendingTickets& pending;
    std::int64_t sid;
    std::uint16_t room;
    const Grant& grant;
    /// From `send_online_worker`, for this grant.
    postgres::Pending worker;
};

/// Draws the job's key. Fails with "slowDown" beyond 60 tickets a minute for one session.
Async<std::string> issue_ticket(TicketRequest request);

/// Gives the key to the worker's own session, once, if the requester is still a member of the room.
Async<std::string> claim_ticket(TicketRequest request);

} // namespace tallowick
