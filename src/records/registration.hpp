#pragma once

#include "platform/json/text.hpp"
#include "records/enumerations.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tallowick {

inline constexpr std::uint16_t max_slots = 64;
inline constexpr std::size_t max_model_name_size = 200;

/// A worker as it announces itself to the directory, with its load at that moment.
struct Registration {
    std::string name;
    /// The name under which requesters ask for this worker.
    std::string model;
    std::optional<Profile> profile;
    std::uint16_t slots = 0;
    std::uint16_t busy = 0;
    std::string engine;
    /// True for the demo engine.
    bool mock = false;
    std::string instance;

    static const json::Table table;
};

/// A worker as a directory lists it. Only a hub in accounts mode knows owner and device.
struct Peer {
    Registration info;
    std::optional<std::string> owner;
    std::optional<std::string> device;

    static const json::Table table;
};

/// 1 to 64 ASCII letters, digits, hyphens, dots or underscores.
bool valid_worker_name(std::string_view name);

/// What every directory demands of a registration beyond its form.
bool valid_registration(const Registration& registration);

} // namespace tallowick
