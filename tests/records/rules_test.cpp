#include "records/gguf_argument.hpp"
#include "records/registration.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace tallowick {
namespace {

TEST(RegistrationCheck, HoldsEachFieldToItsBounds) {
    const Registration widest{.name = std::string(61, 'n') + "-._",
                              .model = std::string(200, 'm'),
                              .slots = 64,
                              .busy = 64,
                              .instance = std::string(16, 'F') + std::string(16, 'a')};
    EXPECT_TRUE(valid_registration(widest));

    const std::function<void(Registration&)> spoilers[] = {
        [](auto& r) { r.name += 'n'; },       [](auto& r) { r.name = ""; },
        [](auto& r) { r.name = "a b"; },      [](auto& r) { r.name = "é"; },
        [](auto& r) { r.model += 'm'; },      [](auto& r) { r.model = " \u2003"; },
        [](auto& r) { r.slots = 65; },        [](auto& r) { r.slots = r.busy = 0; },
        [](auto& r) { r.slots = 63; },        [](auto& r) { r.instance.pop_back(); },
        [](auto& r) { r.instance[0] = 'g'; },
    };
    for (const auto& spoil : spoilers) {
        Registration spoiled = widest;
        spoil(spoiled);
        EXPECT_FALSE(valid_registration(spoiled)) << json::to_text(spoiled);
    }
}

TEST(GgufArgument, NamesABareFileWithAnOptionalAliasAndProfile) {
    const std::string select = "Select a GGUF file from models/";
    const std::pair<std::string, std::string> cases[] = {
        {"x.gguf.gguf", "x General x.gguf.gguf"},
        {"My Bot:PLANNER:b.gguf", "My Bot Planner b.gguf"},
        {"Bot:planner", "Expected FILE or ALIAS:PROFILE:FILE"},
        {"Bot: planner:sub/b.gguf", "invalid variant:  planner"},
        {".gguf", select},
        {" :general:b.gguf", select},
        {"b.GGUF", select},
        {"../b.gguf", select},
        {"sub\\b.gguf", select},
        {"Bot:tester:C:b.gguf", select},
    };
    for (const auto& [value, outcome] : cases) {
        const auto config = parse_gguf_arg(value);
        EXPECT_EQ(config ? fmt::format("{} {} {}", config->alias, profile_name(config->profile), config->model)
                         : config.error().message(),
                  outcome);
    }
}

} // namespace
} // namespace tallowick
