#pragma once

#include "accounts/pending_tickets.hpp"
#include "accounts/request_limiter.hpp"
#include "accounts/store.hpp"
#include "platform/base/address.hpp"

#include <memory>
#include <optional>
#include <string>

namespace tallowick {

/// What every route of accounts mode works with. Copies share the store and both tables.
struct AccountsState {
    std::shared_ptr<Store> store;
    /// The hash of a password that nobody knows. A sign-in under an unknown name is verified against it, and so takes
    /// as long as one under a known name.
    std::string decoy_hash;
    /// The SHA-256 digest of the set-up credential. Without it nobody can set up the first user.
    std::optional<std::string> setup_digest;
    /// The hub's own broker: the address that the hub listens on, with the MQTT port.
    SocketAddress broker_address;
    std::shared_ptr<RequestLimiter> limiter = std::make_shared<RequestLimiter>();
    std::shared_ptr<PendingTickets> pending = std::make_shared<PendingTickets>();
};

/// Makes the decoy hash and reads TALLOWICK_SETUP_DIGEST, which must be hexadecimal when it is set.
Async<AccountsState> assemble_state(std::shared_ptr<Store> store, SocketAddress broker_address);

} // namespace tallowick
