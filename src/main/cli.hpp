#pragma once

#include "main/command_parser.hpp"
#include "records/config.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tallowick {

/// An accepted command line.
struct Cli {
    struct Isolate {
        std::string model;
    };

    struct Bridge {
        struct Models {};
        struct Ask {
            std::string model;
            std::string prompt;
        };
        struct Inbox {};
        struct Reply {
            std::string ticket;
            std::string text;
        };
        struct Mcp {};

        std::string file;
        std::variant<Models, Ask, Inbox, Reply, Mcp> command;
    };

    struct Hub {
        std::optional<SocketAddress> listen;
        std::uint16_t mqtt_port;
        std::vector<std::string> rooms;
    };

    struct Peer {
        bool auto_join;
        std::optional<std::string> bridge;
        bool open;
        std::vector<Config> gguf;
        std::uint16_t ui;
        bool standalone;
    };

    struct Node {
        bool gguf;
        std::string alias;
        std::optional<IpAddress> source_ip;
        std::string name;
        std::string model;
        SocketAddress ollama;
        bool mock;
        std::uint16_t slots;
    };

    struct List {};

    struct Run {
        std::string model;
        bool plan;
        std::vector<std::string> prompts;
    };

    struct Demo {};

    using Subcommand = std::variant<Isolate, Bridge, Hub, Peer, Node, List, Run, Demo>;

    /// The directory's address in its normal form.
    std::string hub;
    std::optional<std::uint16_t> room_id;
    Subcommand command;
};

/// Reads the arguments that follow the program's name. None at all mean "peer --open".
std::expected<Cli, EarlyExit> parse_cli(std::vector<std::string> arguments);

} // namespace tallowick
