#pragma once

#include "accounts/pending_tickets.hpp"
#include "platform/postgres/client.hpp"
#include "records/directory.hpp"

#include <cstdint>
#include <string>

// Every job is sealed with a key of its own, which the hub gives to the requester and then to the worker.
// Both operations fail with "denied" unless the grant's worker is online in the room.
namespace tallowick {

/// A member's request about one ticket. The caller holds the store's lock.
struct TicketRequest {
    postgres::Client& db;
    PendingTickets& pending;
    std::int64_t sid;
    std::uint16_t room;
    const Grant& grant;
};

/// Draws the job's key. Fails with "slowDown" beyond 60 tickets a minute for one session.
Async<std::string> issue_ticket(TicketRequest request);

/// Gives the key to the worker's own session, once, if the requester is still a member of the room.
Async<std::string> claim_ticket(TicketRequest request);

} // namespace tallowick
