#pragma once

#include "accounts/state.hpp"

#include <cstdint>
#include <string>

namespace tallowick {

/// Who is behind a room socket. The hub knows that from the upgrade alone: the MQTT inside carries no credentials.
struct SocketContext {
    AccountsState state;
    /// Of the bearer token.
    std::string digest;
    std::uint16_t room = 0;
    std::int64_t session = 0;
};

/// Gives the id of the digest's session, if that is a member of the room at this moment. Takes the store's lock.
Async<std::int64_t> authenticate_socket(const SocketContext& context);

} // namespace tallowick
