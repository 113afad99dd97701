#pragma once

#include "platform/postgres/client.hpp"
#include "records/registration.hpp"

#include <cstdint>
#include <vector>

// The workers of each room. One counts as online for 12 seconds after it last registered, while its session is a
// member of the room. The caller holds the store's lock.
namespace tallowick {

enum class Profiles { left_out, listed };

/// In the order of their names.
Async<std::vector<Peer>> online_agents(postgres::Client& db, std::uint16_t room, Profiles profiles);
/// The same in two halves, so that the statement can travel with the caller's check of the session.
postgres::Pending send_online_agents(postgres::Client& db, std::uint16_t room, Profiles profiles);
Async<std::vector<Peer>> online_agents(postgres::Pending list);

/// Adds the worker, or renews it with its present load and profile. Fails with "conflict" when another online worker
/// of the room has its name, or when its instance belongs to another session or room.
Async<> register_agent(postgres::Client& db, std::int64_t sid, std::uint16_t room, const Registration& worker);

/// Does nothing unless the instance is the session's own.
Async<> withdraw_agent(postgres::Client& db, std::int64_t sid, std::string_view instance);

} // namespace tallowick
