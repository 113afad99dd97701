#pragma once

#include "agents/agent.hpp"

// What a worker tells its directory, which lists it only while its registration is fresh.
namespace tallowick {

/// Announces the agent in its room, with the slots that are in use at this moment.
Async<> register_agent(const Agent& agent);

/// Registers the agent after every `pause`, without end. A failure is one line on standard error.
Async<> registration_heartbeat(const Agent& agent, Duration pause = 3s);

Async<> leave_room(const RoomConnection& room, Registration registration);

} // namespace tallowick
