#pragma once

#include "platform/json/text.hpp"

#include <cstdint>
#include <string>

namespace tallowick {

/// One entry of a static directory's room list.
struct Room {
    std::string name;
    std::uint16_t id = 0;
    std::uint16_t mqtt_port = 0;
    /// Whether the join checks a user name and a password. Its key is "protected".
    bool is_protected = false;

    static const json::Table table;
};

/// The body of a static room's join.
struct Login {
    std::string user;
    std::string password;

    static const json::Table table;
};

/// A job's ticket, bound to the worker that is to run it.
struct Grant {
    std::string instance;
    std::string ticket;

    static const json::Table table;
};

} // namespace tallowick
