#pragma once

#include "agents/agent.hpp"
#include "platform/mqtt/client.hpp"

namespace tallowick {

/// Subscribes to the agent's task topic and registers it, in the order that its room demands.
Async<mqtt::Client> connect_worker(const Agent& agent);

/// Answers tasks and keeps the registration fresh until it is cancelled: first on `client`, and whenever the broker is
/// lost, on a new connection.
Async<> worker_loop(Agent agent, mqtt::Client client);

} // namespace tallowick
