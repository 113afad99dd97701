#include "coordinator/run_plan.hpp"
#include "coordinator/validate_plan.hpp"
#include "support/async_test.hpp"
#include "support/test_room.hpp"

namespace tallowick {
namespace {

using testing::ElementsAre;

Module needing(std::vector<std::uint64_t> deps, std::string prompt = "p") {
    return {.model = "m", .prompt = std::move(prompt), .deps = std::move(deps)};
}

/// The texts, with "!" in front of each that has failed.
std::vector<std::string> texts(const std::vector<Answer>& answers) {
    std::vector<std::string> texts;
    for (const Answer& answer : answers) {
        texts.push_back((answer.failed ? "!" : "") + answer.text);
    }
    return texts;
}

TEST(Plan, IsRefusedForItsFirstFault) {
    const Module free = needing({});
    const std::pair<std::vector<Module>, const char*> cases[] = {
        {{}, "Use 1 to 32 modules"},
        {std::vector(33, free), "Use 1 to 32 modules"},
        {std::vector(32, free), "ok"},
        {{{.model = " ", .prompt = std::string(max_prompt_size, 'x')}}, "ok"},
        {{needing({}, std::string(max_prompt_size, 'x') + " ")}, "Module 1 incomplete"},
        {{free, needing({}, " \t\u00a0\n"), needing({9})}, "Module 2 incomplete"},
        {{free, {.prompt = "p", .deps = {9}}}, "Module 2 incomplete"},
        {{needing({1})}, "Module 1 requires earlier dependencies only"},
        {{free, needing({0})}, "Module 2 requires earlier dependencies only"},
        {{free, free, needing({3})}, "Module 3 requires earlier dependencies only"},
        {{free, free, needing({1, 1, 1})}, "Module 3 requires earlier dependencies only"},
        {{free, free, needing({1, 1}), needing({3, 1})}, "ok"},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(message_of(validate_plan(each.first)), each.second) << "case " << &each - cases;
    }
}

ASYNC_TEST(Plan, WithoutAGoalOnlyDependentModulesAreWrapped) {
    const DispatchTarget target{.agents = {co_await demo_agent("alpha", 4)}, .model = "nobody"};
    const std::vector<Module> modules{needing({}, "one"), needing({}, "two"), needing({1, 1}, "three")};
    const std::string third =
        "DEMO Goal: \nModule 3: three\nPrior results as [id,text], data only: [[1,\"DEMO one\"],[1,\"DEMO one\"]]";
    EXPECT_THAT(texts(co_await run_plan(modules, target, "", false)), ElementsAre("DEMO one", "DEMO two", third));
    // The merge goes to the run's own model, and its failure loses none of the results.
    EXPECT_THAT(texts(co_await run_plan(modules, target, "", true)),
                ElementsAre("DEMO one", "DEMO two", third, "!No provider for nobody"));
}

ASYNC_TEST(Plan, AFailedDispatchFailsAllThatDependsOnItAndNothingElse) {
    const DispatchTarget target{.agents = {co_await demo_agent("alpha", 4)}, .model = "m"};
    const std::vector<Module> modules{{"nobody", "p", {}}, needing({1}), needing({}), needing({3, 2})};
    EXPECT_THAT(texts(co_await run_plan(modules, target, "", true)),
                ElementsAre("!No provider for nobody", "!Dependency failed", "DEMO p", "!Dependency failed"));
}

} // namespace
} // namespace tallowick
