#pragma once

#include "platform/base/address.hpp"
#include "platform/json/text.hpp"
#include "records/enumerations.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tallowick {

/// The settings from which one worker is started.
struct Config {
    /// The model name under which the worker is offered. When blank, that follows from profile and model.
    std::string alias;
    Profile profile = Profile::General;
    std::string name;
    /// Empty for the engine's default.
    std::string model;
    /// The engine's server; port 0 for its default.
    SocketAddress endpoint;
    Engine engine = Engine::Demo;
    std::uint16_t slots = 1;

    static const json::Table table;
};

/// An engine's defaults, as the console offers them.
struct Preset {
    Engine engine;
    /// Nothing when a model must be entered.
    std::optional<std::string> model;
    /// Nothing when the engine takes no port.
    std::optional<std::uint16_t> port;
    bool fixed_slots = false;
};

/// The console's launch request: one object with the keys of a `Config` and two of its own.
struct Launch {
    /// The instance of the local worker that this one replaces.
    std::optional<std::string> edit;
    std::optional<std::string> api_key;
    Config config;
};

/// A fresh worker name, such as "peer-3fa94c01be".
std::string default_peer_alias();

json::Value config_to_value(const Config& config);
json::Value preset_to_value(const Preset& preset);

void read(json::Reader& reader, Launch& launch);

} // namespace tallowick
