#include "build_settings.hpp"
#include "main/cli.hpp"
#include "platform/base/scope_exit.hpp"
#include "platform/base/text.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace tallowick {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

std::expected<Cli, EarlyExit> parse(std::string_view line) {
    const auto words = split(line, ' ');
    return parse_cli({words.begin(), words.end()});
}

template <class Subcommand>
Subcommand options(std::string_view line) {
    return std::get<Subcommand>(parse(line).value().command);
}

TEST(Cli, NoArgumentsOpenTheConsole) {
    const Cli cli = parse_cli({}).value();
    EXPECT_EQ(cli.hub, build_settings::default_directory);
    EXPECT_EQ(cli.room_id, std::nullopt);
    const auto peer = std::get<Cli::Peer>(cli.command);
    EXPECT_TRUE(peer.open && !peer.standalone && !peer.auto_join && !peer.bridge);
    EXPECT_EQ(peer.ui, 7410);
}

TEST(Cli, GlobalOptionsStandAnywhereAndWinOverTheirVariables) {
    setenv("TALLOWICK_ROOM", "3", 1);
    const ScopeExit restore([] { unsetenv("TALLOWICK_ROOM"); });
    EXPECT_EQ(parse("list")->room_id, 3);
    for (const char* line : {"--hub List --room-id 010 list", "list --directory=list --room-id=10",
                             "--room-id 10 bridge --file models models --hub list"}) {
        EXPECT_EQ(parse(line).value().hub, "list:7400") << line;
        EXPECT_EQ(parse(line).value().room_id, 10) << line;
    }
}

TEST(Cli, EachSubcommandGetsItsValues) {
    const auto node = options<Cli::Node>("node --name n --model m --alias= --source-ip ::1 --slots 64 --mock");
    EXPECT_EQ(fmt::format("{} {} '{}' {} {} {} {} {}", node.name, node.model, node.alias, to_string(*node.source_ip),
                          to_string(node.ollama), node.slots, node.mock, node.gguf),
              "n m '' ::1 127.0.0.1:11434 64 true false");

    const auto hub = options<Cli::Hub>("hub --room B:2 --room A:1");
    EXPECT_THAT(hub.rooms, ElementsAre("B:2", "A:1"));
    EXPECT_EQ(hub.mqtt_port, 7501);

    EXPECT_EQ(options<Cli::Peer>("peer --gguf a.gguf --gguf x:planner:b.gguf").gguf.at(1).model, "b.gguf");

    const auto bridge = options<Cli::Bridge>("bridge reply t x");
    EXPECT_EQ(bridge.file, ".secrets/bridge");
    EXPECT_EQ(std::get<Cli::Bridge::Reply>(bridge.command).text, "x");
}

TEST(Cli, PromptsArriveExactlyAsTyped) {
    const std::vector<std::string> prompts{"[a,b]", "++", "", "010", "-", "a=", " b \"c\"\n", "help", "--=x"};
    std::vector<std::string> words{"run", "--model", "plan"};
    words.insert(words.end(), prompts.begin(), prompts.end());
    EXPECT_EQ(std::get<Cli::Run>(parse_cli(words).value().command).prompts, prompts);
    EXPECT_THAT(options<Cli::Run>("run a --plan b --model m -- --plan= -h --").prompts,
                ElementsAre("a", "b", "--plan=", "-h", "--"));
}

TEST(Cli, RefusalsNameTheirReason) {
    const std::pair<const char*, const char*> cases[] = {
        {"--directory 10.0.0.5:7400", "Commands:"},
        {"bridge", "Serve Model Context Protocol"},
        {"lst", "no command 'lst'"},
        {"list extra", "unexpected argument 'extra'"},
        {"list --dir h", "'--dir'"},
        {"list --room-id 65536", "number too large"},
        {"list --room-id 1 --room-id 2", "only once"},
        {"node --version", "'--version'"},
        {"node --model m", "'--name <NAME>' is missing"},
        {"node --name n --model m --gguf --mock", "exclude each other"},
        {"node --name n --model m --slots 0", "from 1 to 64"},
        {"node --name n --model m --slots 65", "from 1 to 64"},
        {"node --name n --model m --ollama localhost:11434", "invalid socket address syntax"},
        {"node --name n --model m --source-ip 10.0.0.7:80", "invalid IP address syntax"},
        {"run --model m", "'<PROMPTS>...' is missing"},
        {"run --model m caf\xE9", "not UTF-8"},
        {"peer --bridge", "'--bridge'"},
        {"peer --bridge --open", "needs a value"},
        {"peer --open=", "'--open'"},
        {"peer --gguf a:b", "Expected FILE or ALIAS:PROFILE:FILE"},
        {"bridge ask m", "'<PROMPT>' is missing"},
        {"bridge models --file f", "'--file'"},
    };
    for (const auto& [line, reason] : cases) {
        const auto outcome = parse(line);
        ASSERT_FALSE(outcome) << line;
        EXPECT_TRUE(outcome.error().refused) << line;
        EXPECT_THAT(outcome.error().text, HasSubstr(reason)) << line;
    }
}

TEST(Cli, HelpShowsAllButWhatIsHidden) {
    const EarlyExit help = parse("--help").error();
    EXPECT_FALSE(help.refused);
    EXPECT_THAT(help.text, HasSubstr("List active instances"));
    EXPECT_THAT(help.text, Not(testing::ContainsRegex("isolate|--hub")));
    EXPECT_THAT(parse("node -h").error().text, HasSubstr("[env: TALLOWICK_SOURCE_IP]"));
    EXPECT_EQ(parse("help bridge ask").error().text, parse("bridge ask --help").error().text);
}

} // namespace
} // namespace tallowick
