/*
 * Follows the settings from what a user enters to a registered agent: the presets offered, the
 * blanks filled in, the API key chosen, the checks made and the names given. normalize_config and
 * resolve_api_key are tested on their own, then setup_engine as a whole. The tables carry the
 * rules, and several rows hold more than one fault in order to show which check comes first.
 */
#include "agents/api_key.hpp"
#include "agents/presets.hpp"
#include "agents/setup.hpp"
#include "platform/json/value.hpp"
#include "support/async_test.hpp"

#include <cstdlib>

namespace tallowick {
namespace {

SocketAddress at(std::string_view text) {
    return unwrap(parse_socket_address(text));
}

TEST(Presets, KeepTheOrderGivenAndLeaveCodexOut) {
    using enum Engine;
    // Codex stands between Gemini and Demo, so its absence below shows that it is taken out from
    // within the list, not cut off at the end.
    const Engine order[] = {Embedded, Ollama, LMStudio, OpenAI, OpenAICloud, Claude, Gemini, Codex, Demo};
    std::vector<std::string> presets;
    for (const Preset& preset : engine_presets(order)) {
        presets.push_back(json::to_text(preset_to_value(preset)));
    }
    // Compared as JSON text, so that null and "" stay distinct: Ollama's model is null, Claude's
    // is empty.
    EXPECT_THAT(presets, testing::ElementsAre(
                             R"({"engine":"Embedded","fixed_slots":true,"model":null,"port":null})",
                             R"({"engine":"Ollama","fixed_slots":false,"model":null,"port":11434})",
                             R"({"engine":"LMStudio","fixed_slots":false,"model":null,"port":1234})",
                             R"({"engine":"OpenAI","fixed_slots":false,"model":null,"port":8080})",
                             R"({"engine":"OpenAICloud","fixed_slots":false,"model":"gpt-5.4-mini","port":null})",
                             R"({"engine":"Claude","fixed_slots":false,"model":"","port":null})",
                             R"({"engine":"Gemini","fixed_slots":false,"model":"","port":null})",
                             R"({"engine":"Demo","fixed_slots":false,"model":"demo","port":null})"));
}

TEST(Presets, FillInOnlyWhatIsBlank) {
    // Port 0 counts as blank: the host [::1] is kept and only Ollama's port 11434 is filled in. A
    // blank name becomes "peer-" and ten hex digits. A blank model becomes "", as Ollama has no
    // preset to offer, while Demo has one.
    const Config blank =
        normalize_config({.name = " ", .model = "  ", .endpoint = at("[::1]:0"), .engine = Engine::Ollama});
    EXPECT_THAT(blank.name, testing::MatchesRegex("peer-[0-9a-f]{10}"));
    EXPECT_EQ(blank.model, "");
    EXPECT_EQ(blank.endpoint, at("[::1]:11434"));
    EXPECT_EQ(normalize_config({.engine = Engine::Demo}).model, "demo");

    // Values that are not blank pass through untouched, including the spaces around them.
    const Config given{.name = " a ", .model = " m ", .endpoint = at("127.0.0.1:5000"), .engine = Engine::LMStudio};
    EXPECT_EQ(config_to_value(normalize_config(given)), config_to_value(given));
}

TEST(ApiKey, IsTheTypedOneOrElseTheProvidersVariable) {
    ::setenv("ANTHROPIC_API_KEY", " from-env ", 1);
    ::setenv("GEMINI_API_KEY", "  ", 1);
    ::unsetenv("OPENAI_API_KEY");
    // A typed key is trimmed and then checked: 4096 characters pass, 4097 do not, nor do inner
    // spaces or letters outside ASCII. A blank one counts as not typed and gives way to the
    // variable, whose value is returned with its spaces. A blank variable counts as unset. Codex
    // takes no key even when one is typed, and OpenAI needs none, so what is typed there is not
    // even checked.
    const std::tuple<Engine, std::optional<std::string>, std::string> cases[] = {
        {Engine::Claude, " typed\n", "typed"},
        {Engine::Claude, std::string(4096, 'k'), std::string(4096, 'k')},
        {Engine::Claude, std::string(4097, 'k'), "Invalid API key format"},
        {Engine::Claude, "two words", "Invalid API key format"},
        {Engine::Claude, "cl\u00E9", "Invalid API key format"},
        {Engine::Claude, "  ", " from-env "},
        {Engine::Claude, std::nullopt, " from-env "},
        {Engine::Gemini, std::nullopt, "signInRequired"},
        {Engine::OpenAICloud, std::nullopt, "signInRequired"},
        {Engine::Codex, "typed", "signInRequired"},
        {Engine::OpenAI, "two words", "none"},
    };
    for (const auto& [engine, typed, expected] : cases) {
        const auto key = resolve_api_key(engine, typed);
        // Tells three results apart: a key, success without a key as "none", and a failure by its
        // message.
        EXPECT_EQ(key ? key->value_or("none") : key.error().message(), expected) << engine_name(engine);
    }

    ::setenv("GEMINI_API_KEY", "gemini", 1);
    ::setenv("OPENAI_API_KEY", "openai", 1);
    // The variables were changed after the lookups above, so this also shows that they are read at
    // each call.
    EXPECT_EQ(unwrap(resolve_api_key(Engine::Gemini)), "gemini");
    EXPECT_EQ(unwrap(resolve_api_key(Engine::OpenAICloud)), "openai");
}

ASYNC_TEST(Setup, ChecksTheSettingsInOrder) {
    const SocketAddress lan = at("192.168.1.2:80");
    const std::pair<Config, std::string> cases[] = {
        {{.name = std::string(64, 'a'), .model = std::string(200, 'm'), .endpoint = at("127.8.9.10:0"), .slots = 64},
         "ok"},
        {{.name = "a/b", .endpoint = lan, .engine = Engine::Codex}, "signInRequired"},
        {{.name = "a/b", .endpoint = lan}, "Invalid instance name"},
        {{.name = "a", .endpoint = lan}, "Use a loopback endpoint"},
        {{.name = "a", .model = "m", .endpoint = at("[::ffff:127.0.0.1]:80")}, "Use a loopback endpoint"},
        {{.name = "a", .model = "m", .slots = 0}, "Invalid model or slot count"},
        {{.name = "a", .model = "m", .slots = 65}, "Invalid model or slot count"},
        {{.name = "a", .model = " "}, "Invalid model or slot count"},
        {{.name = "a", .model = std::string(201, 'm')}, "Invalid model or slot count"},
        {{.name = "a", .model = "-m.gguf", .engine = Engine::Embedded, .slots = 2},
         "Use one slot per local GGUF instance"},
        {{.name = "a", .model = "-m.gguf", .engine = Engine::Embedded}, "Invalid model"},
    };
    for (const auto& [config, expected] : cases) {
        EXPECT_EQ(co_await message_of(setup_engine({}, config)), expected) << config_to_value(config);
    }
}

ASYNC_TEST(Setup, NamesTheAgentByAliasOrByProfileAndModel) {
    struct Case {
        Config config;
        std::string registered;
        std::string called;
    };
    // A blank alias counts as none, and one that is not blank replaces profile and model together,
    // with its trailing space kept. Without a model, the engine's name is registered, while the
    // calls use the engine's default model.
    const Case cases[] = {
        {{.alias = " ", .name = "a", .model = "qwen"}, "qwen", "qwen"},
        {{.profile = Profile::Tester, .name = "a", .model = "qwen"}, "Tester/qwen", "qwen"},
        {{.alias = "my coder ", .profile = Profile::Tester, .name = "a", .model = "qwen"}, "my coder ", "qwen"},
        {{.name = "a", .engine = Engine::Claude}, "Claude", "claude-haiku-5-5"},
        {{.profile = Profile::Planner, .name = "a", .engine = Engine::Gemini}, "Planner/Gemini", "gemini-3.5-flash"},
    };
    for (const auto& [config, registered, called] : cases) {
        // The key is passed in so that the rows for Claude and Gemini do not depend on the
        // environment.
        const Agent agent = co_await setup_engine({}, config, "key");
        EXPECT_EQ(agent.registration.model, registered);
        EXPECT_EQ(agent.engine_model, called);
        EXPECT_EQ(agent.registration.profile, config.profile);
        EXPECT_EQ(agent.registration.engine, engine_name(config.engine));
        EXPECT_EQ(agent.registration.mock, config.engine == Engine::Demo);
        EXPECT_TRUE(valid_registration(agent.registration));
        // Setting up the same settings twice must give two instances, since tasks are addressed by
        // instance.
        EXPECT_NE((co_await setup_engine({}, config, "key")).registration.instance, agent.registration.instance);
    }
}

} // namespace
} // namespace tallowick
