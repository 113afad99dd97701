#include "main/cli_command.hpp"

#include "build_settings.hpp"

#include <fmt/core.h>

namespace tallowick {
namespace {

Command bridge_command() {
    return {
        .name = "bridge",
        .about = "Connect this agent to a local Tallowick console",
        .options = {{.name = "--file", .value_name = "FILE", .default_value = ".secrets/bridge"}},
        .subcommands =
            {
                {.name = "models"},
                {.name = "ask", .positionals = {{"MODEL"}, {"PROMPT"}}},
                {.name = "inbox"},
                {.name = "reply", .positionals = {{"TICKET"}, {"TEXT"}}},
                {.name = "mcp", .about = "Serve Model Context Protocol over stdio"},
            },
    };
}

Command hub_command() {
    return {
        .name = "hub",
        .about = "Start the directory and MQTT broker",
        .options =
            {
                {.name = "--listen", .value_name = "LISTEN", .variable = "TALLOWICK_LISTEN"},
                {.name = "--mqtt-port", .value_name = "MQTT_PORT", .default_value = "7501"},
                {.name = "--room",
                 .value_name = "ROOMS",
                 .occurs = Occurs::any_number,
                 .help = "Room NAME:ID, repeatable"},
            },
    };
}

Command peer_command() {
    return {
        .name = "peer",
        .about = "Peer console, optionally with a local directory",
        .options =
            {
                {.name = "--auto-join", .help = "Try the first open room and keep local mode if unreachable"},
                {.name = "--bridge",
                 .value_name = "BRIDGE",
                 .help = "Enable a local external participant and write its access file"},
                {.name = "--open", .help = "Open the local console in the default browser"},
                {.name = "--gguf",
                 .value_name = "GGUF",
                 .occurs = Occurs::any_number,
                 .help = "Load a private GGUF model, FILE or ALIAS:PROFILE:FILE, repeatable"},
                {.name = "--ui", .value_name = "UI", .default_value = "7410"},
                {.name = "--standalone"},
            },
    };
}

Command node_command() {
    return {
        .name = "node",
        .about = "Publish an embedded GGUF, Ollama or demo worker",
        .options =
            {
                {.name = "--gguf"},
                {.name = "--alias", .value_name = "ALIAS", .default_value = ""},
                {.name = "--source-ip", .value_name = "SOURCE_IP", .variable = "TALLOWICK_SOURCE_IP"},
                {.name = "--name", .value_name = "NAME", .occurs = Occurs::once},
                {.name = "--model", .value_name = "MODEL", .occurs = Occurs::once},
                {.name = "--ollama", .value_name = "OLLAMA", .default_value = "127.0.0.1:11434"},
                {.name = "--mock"},
                {.name = "--slots", .value_name = "SLOTS", .default_value = "1"},
            },
    };
}

Command run_command() {
    return {
        .name = "run",
        .about = "Distribute prompts or plan and merge a single goal",
        .options = {{.name = "--model", .value_name = "MODEL", .occurs = Occurs::once}, {.name = "--plan"}},
        .positionals = {{"PROMPTS", Occurs::at_least_once}},
    };
}

std::vector<Command> cli_subcommands() {
    return {
        {.name = "isolate", .hidden = true, .positionals = {{"MODEL"}}},
        bridge_command(),
        hub_command(),
        peer_command(),
        node_command(),
        {.name = "list", .about = "List active instances"},
        run_command(),
        {.name = "demo", .about = "Run two temporary MQTT workers on loopback"},
    };
}

} // namespace

Command cli_command() {
    static const std::string about = fmt::format("{} / protocol v1 – private network", build_settings::domain);
    return {
        .name = "tallowick",
        .about = about,
        .version = build_settings::version,
        .options =
            {
                {.name = "--directory",
                 .value_name = "HUB",
                 .default_value = build_settings::default_directory,
                 .variable = "TALLOWICK_DIRECTORY",
                 .alias = "--hub",
                 .global = true},
                {.name = "--room-id", .value_name = "ROOM_ID", .variable = "TALLOWICK_ROOM", .global = true},
            },
        .subcommands = cli_subcommands(),
    };
}

} // namespace tallowick
