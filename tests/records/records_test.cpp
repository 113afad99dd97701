#include "platform/json/value.hpp"
#include "records/config.hpp"
#include "records/console.hpp"
#include "records/directory.hpp"
#include "records/plan.hpp"
#include "records/registration.hpp"
#include "records/work.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tallowick {
namespace {

struct Case {
    std::string text;
    std::string outcome;
};

/// What was read, written back; or the refusal, behind its path.
template <class T>
std::string outcome_of(std::string_view text) {
    T record{};
    const auto outcome = json::read_document(text, json::Source::text, [&](auto& reader) { read(reader, record); });
    if (!outcome) {
        const json::Failure& failure = outcome.error();
        return failure.path.empty() ? failure.message : failure.path + ": " + failure.message;
    }
    if constexpr (std::same_as<T, Launch>) {
        return json::to_text(std::vector{record.edit, record.api_key}) + json::to_text(config_to_value(record.config));
    } else {
        return json::to_text(record);
    }
}

template <class T>
void expect_outcomes(std::initializer_list<Case> cases) {
    for (const auto& [text, outcome] : cases) {
        EXPECT_EQ(outcome_of<T>(text), outcome) << text;
    }
}

const std::string worker = R"({"name":"n","model":"m","slots":2,"busy":1,"engine":"Demo","mock":true,"instance":"i"})";

TEST(Records, Registration) {
    expect_outcomes<Registration>({
        {worker, worker},
        {R"(["n","m",null,2,1,"Demo",true,"i"])", worker},
        {R"(["n","m","Tester",65535,0,"e",false,"i"])",
         R"({"name":"n","model":"m","profile":"Tester","slots":65535,"busy":0,"engine":"e","mock":false,"instance":"i"})"},
        {R"(["n","m",null,2,1,"Demo",true])",
         "invalid length 7, expected struct Registration with 8 elements at line 1 column 30"},
        {R"(["n","m",null,2,1,"Demo",true,"i", 9])", "trailing characters at line 1 column 36"},
        {R"({"Name":1})", "Name: unknown field `Name`, expected one of `name`, `model`, `profile`, `slots`, `busy`, "
                          "`engine`, `mock`, `instance` at line 1 column 7"},
        {R"({"busy":0,"name":"n"})", "missing field `model` at line 1 column 21"},
        {R"({"name":"a","n\u0061me":"b"})", "duplicate field `name` at line 1 column 23"},
        {R"({"name":null})", "name: invalid type: null, expected a string at line 1 column 12"},
        {R"({"name":[]})", "name: invalid type: sequence, expected a string at line 1 column 8"},
        {R"({"mock":0})", "mock: invalid type: integer `0`, expected a boolean at line 1 column 9"},
        {R"({"slots":1.0})", "slots: invalid type: floating point `1.0`, expected u16 at line 1 column 12"},
        {R"({"slots":1e-7})", "slots: invalid type: floating point `1e-7`, expected u16 at line 1 column 13"},
        {R"({"slots":1E+300})", "slots: invalid type: floating point `1e300`, expected u16 at line 1 column 15"},
        {R"({"slots":65536})", "slots: invalid value: integer `65536`, expected u16 at line 1 column 14"},
        {R"({"slots":-1})", "slots: invalid value: integer `-1`, expected u16 at line 1 column 11"},
        {R"({"slots":"1"})", R"(slots: invalid type: string "1", expected u16 at line 1 column 12)"},
        {"true", "invalid type: boolean `true`, expected struct Registration at line 1 column 4"},
    });
}

TEST(Records, AParsedValueIsRefusedWithoutAPosition) {
    const auto refusal = [](std::string_view text) {
        return json::from_value<Registration>(unwrap(json::from_text<json::Value>(text))).error().message();
    };
    EXPECT_EQ(refusal(R"(["n","m",null,2,1,"Demo",true,"i",9])"), "invalid length 9, expected fewer elements in array");
    EXPECT_EQ(refusal(R"({"profile":4})"), "invalid type: integer `4`, expected string or map");
    EXPECT_EQ(refusal(R"({"profile":{}})"), "invalid value: map, expected map with a single key");
}

TEST(Records, Profile) {
    expect_outcomes<Profile>({
        {R"("Tester")", R"("Tester")"},
        {R"({"Reviewer": null})", R"("Reviewer")"},
        {R"("tester")", "unknown variant `tester`, expected one of `General`, `Planner`, `Developer`, `Reviewer`, "
                        "`Tester` at line 1 column 8"},
        {"4", "expected value at line 1 column 1"},
        {"{}", "expected value at line 1 column 2"},
        {"{Tester:null}", "expected `\"` at line 1 column 2"},
        {R"({"Tester":1})", "invalid type: integer `1`, expected unit at line 1 column 11"},
        {R"({"Tester":null,"General":null})", "expected value at line 1 column 24"},
    });
}

TEST(Records, PeersAndJobs) {
    expect_outcomes<std::vector<Peer>>({
        {"[[" + worker + "]]", R"([{"info":)" + worker + "}]"},
        {R"([{"device":"d","owner":null,"info":)" + worker + "}]", R"([{"info":)" + worker + R"(,"device":"d"}])"},
        {R"([{"info":{"slots":true}}])",
         "[0].info.slots: invalid type: boolean `true`, expected u16 at line 1 column 22"},
    });
    expect_outcomes<Work>({
        {R"({"x":[1e999,"\ud800",{"y":{}}],"issued":18446744073709551615,"task":["Planner","m","p",true,"i"],"ticket":"t"})",
         R"({"ticket":"t","task":{"role":"Planner","model":"m","prompt":"p","structured":true,"instance":"i"},)"
         R"("issued":18446744073709551615})"},
        {R"({"x":[1,]})", "x: trailing comma at line 1 column 9"},
        {"{\"x\":\"\xFF\"}", "x: invalid unicode code point at line 1 column 8"},
        {"{\"x\":[\"\u00e9\\n\xC3\"]}", "x: invalid unicode code point at line 1 column 13"},
        {R"({"x":{"a":1,b:2}})", "x: expected `\"` at line 1 column 13"},
        {R"({"task":{}})", "task: missing field `model` at line 1 column 10"},
    });
    expect_outcomes<std::optional<Answer>>({
        {" null", "null"},
        {R"([true,"","no",false])", R"({"failed":true,"node":"","text":"no","mock":false})"},
    });
    expect_outcomes<Room>({{R"(["A",1,7501,true])", R"({"name":"A","id":1,"mqtt_port":7501,"protected":true})"}});
}

TEST(Records, AMillionBracketsInASkippedKeyAreRefused) {
    EXPECT_EQ(outcome_of<Task>("{\"x\":" + std::string(1'000'000, '[')),
              "x: recursion limit exceeded at line 1 column 132");
}

TEST(Records, Plan) {
    expect_outcomes<Plan>({
        {R"([[["m","p"],{"model":"m","prompt":"q","deps":[1],"name":0}]])",
         R"({"modules":[{"model":"m","prompt":"p","deps":[]},{"model":"m","prompt":"q","deps":[1]}]})"},
        {"[]", "invalid length 0, expected struct Plan with 1 element at line 1 column 2"},
        {R"({"modules":[{"deps":[1,-1]}]})",
         "modules[0].deps[1]: invalid value: integer `-1`, expected usize at line 1 column 25"},
        {R"({"modules":[{"deps":null}]})",
         "modules[0].deps: invalid type: null, expected a sequence at line 1 column 24"},
    });
}

TEST(Records, Action) {
    const std::string always = R"({"action":"info","username":"","password":"","device":"","code":"","room":0,)"
                               R"("name":"","role":"","target":0,"kind":"","old":"","email":"","avatar":"")";
    expect_outcomes<Action>({
        {R"(["info"])", always + "}"},
        {R"({"action":"info","steps":[],"index":null})", always + "}"},
        {R"({"index":-1,"allowed":["a"],"permissions":[["u","USR"]],"steps":[["w","Tester","t"]],"action":"info"})",
         always + R"(,"steps":[{"name":"w","role":"Tester","task":"t"}],)"
                  R"("permissions":[{"username":"u","access":"USR"}],"allowed":["a"],"index":-1})"},
        {R"({"index":40000})", "index: invalid value: integer `40000`, expected i16 at line 1 column 14"},
        {R"({"room":9223372036854775808})",
         "room: invalid value: integer `9223372036854775808`, expected i64 at line 1 column 27"},
        {R"({"permissions":[{"x":1}]})",
         "permissions[0].x: unknown field `x`, expected `username` or `access` at line 1 column 20"},
    });
}

TEST(Records, ConsoleRequests) {
    expect_outcomes<Chat>({
        {R"([null,null,true,"m",[]])", R"({"shared_only":true,"model":"m","messages":[],"stream":false})"},
        {R"([null,null])", "invalid length 3, expected struct Chat with 6 elements at line 1 column 11"},
        {R"({"messages":[["a","b"],{"content":1}]})",
         "messages[1].content: invalid type: integer `1`, expected a string at line 1 column 35"},
    });
    expect_outcomes<Connect>(
        {{R"(["h",1,"",""])", "invalid length 4, expected struct Connect with 5 elements at line 1 column 13"}});
    expect_outcomes<Change>({{R"({"instance":"i","share":false})", R"({"instance":"i","share":false})"}});
}

TEST(Records, Launch) {
    expect_outcomes<Launch>({
        {R"({"edit":"e","engine":{"Ollama":null},"name":"n","color":[],"endpoint":"[::1]:80","api_key":null})",
         R"(["e",null]{"alias":"","endpoint":"[::1]:80","engine":"Ollama","model":"","name":"n","profile":"General",)"
         R"("slots":1})"},
        {R"({"edit":null})", "missing field `engine` at line 1 column 13"},
        {R"({"edit":null,"edit":null})", "duplicate field `edit` at line 1 column 19"},
        {R"({"engine":"Demo","engine":"Demo"})", "duplicate field `engine` at line 1 column 33"},
        {R"({"endpoint":"localhost:1"})", "invalid socket address syntax at line 1 column 26"},
        {R"({"profile":null})", "invalid type: null, expected string or map at line 1 column 16"},
        {R"({"slots":2.0})", "invalid type: floating point `2.0`, expected u16 at line 1 column 13"},
        {"[]", "invalid type: sequence, expected struct Launch at line 1 column 0"},
    });
    EXPECT_THAT(unwrap(json::from_text<Launch>(R"({"engine":"Demo"})")).config.name,
                testing::MatchesRegex("peer-[0-9a-f]{10}"));
    EXPECT_EQ(json::to_text(preset_to_value({.engine = Engine::Demo})),
              R"({"engine":"Demo","fixed_slots":false,"model":null,"port":null})");
}

TEST(Records, Cursor) {
    const std::string refused = "Failed to deserialize query string: ";
    const Case cases[] = {
        {"x=1&after=007&y", "7"},
        {"%61fter=%2B5", "5"},
        {"", refused + "missing field `after`"},
        {"after=1&after=1", refused + "duplicate field `after`"},
        {"after", refused + "after: cannot parse integer from empty string"},
        {"after=+5", refused + "after: invalid digit found in string"},
        {"after=18446744073709551616", refused + "after: number too large to fit in target type"},
    };
    for (const auto& [query, outcome] : cases) {
        const auto cursor = cursor_from_query(query);
        EXPECT_EQ(cursor ? std::to_string(cursor->after) : cursor.error().message(), outcome) << query;
    }
}

} // namespace
} // namespace tallowick
