#include "main/cli.hpp"

#include "main/cli_command.hpp"
#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "records/gguf_argument.hpp"
#include "records/registration.hpp"
#include "room/directory_address.hpp"

namespace tallowick {
namespace {

constexpr auto parse_u16 = parse_unsigned<std::uint16_t>;

Result<std::string> parse_path(std::string_view bytes) {
    return std::string(bytes);
}

Result<std::string> parse_text(std::string_view bytes) {
    if (!is_utf8(bytes)) {
        return fail("it is not UTF-8 text");
    }
    return std::string(bytes);
}

Result<std::uint16_t> parse_slots(std::string_view text) {
    auto slots = parse_u16(text);
    if (slots && (*slots < 1 || *slots > max_slots)) {
        return fail("it must be from 1 to {}", max_slots);
    }
    return slots;
}

/// Gives matched texts their types. Throws an `Error` for one that its parser refuses.
class Values {
public:
    explicit Values(const Matches& matches) : matches_(matches) {}

    bool flag(std::string_view name) const { return matches_.values.contains(name); }

    template <class T>
    std::vector<T> all(std::string_view name, Result<T> (*parse)(std::string_view)) const {
        std::vector<T> values;
        for (const std::string& text : flag(name) ? matches_.values.at(name) : std::vector<std::string>()) {
            Result<T> value = parse(text);
            if (!value) {
                throw Error(fmt::format("invalid value '{}' for {}: {}", text, name, value.error().message()));
            }
            values.push_back(*std::move(value));
        }
        return values;
    }

    /// For what is required, or has a default.
    template <class T>
    T one(std::string_view name, Result<T> (*parse)(std::string_view)) const {
        return all(name, parse).at(0);
    }

    template <class T>
    std::optional<T> maybe(std::string_view name, Result<T> (*parse)(std::string_view)) const {
        return flag(name) ? std::optional(one(name, parse)) : std::nullopt;
    }

private:
    const Matches& matches_;
};

Cli::Bridge bridge_options(std::string_view subcommand, const Values& values) {
    using Bridge = Cli::Bridge;
    Bridge bridge{.file = values.one("--file", parse_path), .command = Bridge::Models()};
    if (subcommand == "ask") {
        bridge.command = Bridge::Ask{values.one("MODEL", parse_text), values.one("PROMPT", parse_text)};
    } else if (subcommand == "inbox") {
        bridge.command = Bridge::Inbox();
    } else if (subcommand == "reply") {
        bridge.command = Bridge::Reply{values.one("TICKET", parse_text), values.one("TEXT", parse_text)};
    } else if (subcommand == "mcp") {
        bridge.command = Bridge::Mcp();
    }
    return bridge;
}

Cli::Hub hub_options(const Values& values) {
    return {
        .listen = values.maybe("--listen", parse_socket_address),
        .mqtt_port = values.one("--mqtt-port", parse_u16),
        .rooms = values.all("--room", parse_text),
    };
}

Cli::Peer peer_options(const Values& values) {
    return {
        .auto_join = values.flag("--auto-join"),
        .bridge = values.maybe("--bridge", parse_path),
        .open = values.flag("--open"),
        .gguf = values.all("--gguf", parse_gguf_arg),
        .ui = values.one("--ui", parse_u16),
        .standalone = values.flag("--standalone"),
    };
}

Cli::Node node_options(const Values& values) {
    if (values.flag("--gguf") && values.flag("--mock")) {
        throw Error("'--gguf' and '--mock' exclude each other");
    }
    return {
        .gguf = values.flag("--gguf"),
        .alias = values.one("--alias", parse_text),
        .source_ip = values.maybe("--source-ip", parse_ip_address),
        .name = values.one("--name", parse_text),
        .model = values.one("--model", parse_text),
        .ollama = values.one("--ollama", parse_socket_address),
        .mock = values.flag("--mock"),
        .slots = values.one("--slots", parse_slots),
    };
}

Cli::Run run_options(const Values& values) {
    return {
        .model = values.one("--model", parse_text),
        .plan = values.flag("--plan"),
        .prompts = values.all("PROMPTS", parse_text),
    };
}

Cli cli_options(const Matches& matches) {
    const Values values(matches);
    Cli cli{.hub = values.one("--directory", parse_directory_addr), .room_id = values.maybe("--room-id", parse_u16)};
    if (const std::string_view name = matches.subcommands.front(); name == "isolate") {
        cli.command = Cli::Isolate{values.one("MODEL", parse_text)};
    } else if (name == "bridge") {
        cli.command = bridge_options(matches.subcommands.back(), values);
    } else if (name == "hub") {
        cli.command = hub_options(values);
    } else if (name == "peer") {
        cli.command = peer_options(values);
    } else if (name == "node") {
        cli.command = node_options(values);
    } else if (name == "list") {
        cli.command = Cli::List();
    } else if (name == "run") {
        cli.command = run_options(values);
    } else {
        cli.command = Cli::Demo();
    }
    return cli;
}

} // namespace

std::expected<Cli, EarlyExit> parse_cli(std::vector<std::string> arguments) {
    if (arguments.empty()) {
        arguments = {"peer", "--open"};
    }
    const auto matches = parse_command(cli_command(), arguments);
    if (!matches) {
        return std::unexpected(matches.error());
    }
    try {
        return cli_options(*matches);
    } catch (const Error& error) {
        return std::unexpected(EarlyExit{true, "error: " + error.message()});
    }
}

} // namespace tallowick
