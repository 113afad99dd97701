#pragma once

#include "platform/postgres/client.hpp"

#include <cstdint>
#include <string_view>

namespace tallowick {

/// A caller's level on a team set is "ADM" for a set admin, and otherwise what the set's access list says:
/// "USR" may see and run it, and "PWR" may also give a step to another of its approved agents.
struct TeamCaller {
    std::int64_t uid = 0;
    /// An administrator of the hub, or the room's owner. Only they save and delete sets.
    bool set_admin = false;
};

/// Fails unless the session is a member of `room`. The caller holds the store's lock.
Async<TeamCaller> team_caller(postgres::Client& db, std::string_view digest, std::int64_t room);

} // namespace tallowick
