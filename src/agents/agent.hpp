#pragma once

#include "platform/runtime/semaphore.hpp"
#include "records/registration.hpp"
#include "room/connection.hpp"

#include <optional>
#include <string>

namespace tallowick {

/// An engine that is ready for tasks, as `setup_engine` builds it. Copies share their slots.
struct Agent {
    /// Its HTTP client also carries the requests to a local server.
    RoomConnection room;
    /// `busy` stays 0 here: the slots in use are those missing from `slot_semaphore`.
    Registration registration;
    Engine engine;
    Profile profile;
    /// The local server, such as "http://127.0.0.1:11434".
    std::string endpoint_url;
    /// The model as the engine knows it, which need not be the name that is registered.
    std::string engine_model;
    /// Only for a cloud provider.
    std::optional<std::string> api_key;
    /// One permit for each slot.
    Semaphore slot_semaphore;
    /// Whether the room's other peers can reach this agent too. Set by the console in the copies that it dispatches to.
    bool shared = false;
};

} // namespace tallowick
