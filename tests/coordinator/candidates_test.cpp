/*
 * Checks which agents a prompt may go to and in what order. order_candidates is tested on plain
 * tables, available_agents against a small directory served over HTTP. Instances have names of one
 * letter, so a whole result can be compared as a short string such as "BCA".
 */
#include "coordinator/candidates.hpp"
#include "support/async_test.hpp"
#include "support/http_server.hpp"

namespace tallowick {
namespace {

Peer peer(std::string instance, std::uint16_t busy = 0, std::uint16_t slots = 1, std::string model = "m") {
    return {.info = {.model = std::move(model), .slots = slots, .busy = busy, .instance = std::move(instance)}};
}

Agent own(const Peer& peer, bool shared) {
    return {.registration = peer.info, .slot_semaphore = Semaphore(1), .shared = shared};
}

/// The instances one after the other, or the failure.
std::string spelled(const Result<std::vector<Peer>>& peers) {
    if (!peers) {
        return peers.error().message();
    }
    std::string instances;
    for (const Peer& each : *peers) {
        instances += each.info.instance;
    }
    return instances;
}

TEST(Candidates, AreFilteredThenRotatedThenOrderedByLoad) {
    struct Case {
        std::string expected;
        std::vector<Peer> candidates;
        std::uint64_t index = 0;
        std::optional<std::string> pinned = {};
        std::vector<Agent> agents = {};
    };
    const Peer a = peer("A");
    const Peer b = peer("B");
    const Peer c = peer("C");
    const Peer other = peer("X", 0, 1, "M");
    Peer demo = peer("D");
    demo.info.mock = true;

    // Row two drops X first and then rotates A, B, C by 2 to CAB; rotating before the filter would
    // give BCA. In row three the rotation gives B, C, A; C is idle and moves ahead, while 2/6 and
    // 1/3 tie and keep their order. An agent with 0 slots ranks behind even a full one.
    const Case cases[] = {
        {"BCA", {peer("A", 1, 2), peer("B", 0, 4), peer("C", 1, 3)}, 4},
        {"CAB", {a, other, b, c}, 2},
        {"CBA", {peer("A", 1, 3), peer("B", 2, 6), c}, 1},
        {"CBA", {peer("A", 0, 0), peer("B", 64, 64), peer("C", 63, 64)}},
        {"No provider for m", {}},
        {"No provider for m", {other}},
        {"Use distinct aliases for demo and live models", {a, b, demo}},
        {"D", {a, demo}, 0, "D"},
        {"agentUnavailable", {a}, 0, "B"},
        {"agentUnavailable", {a, a}, 0, "A"},
        {"agentUnavailable", {a, other}, 0, "X"},
        {"A", {a, b, c, demo}, 1, {}, {own(a, false), own(b, true)}},
        {"C", {a, c}, 0, "C", {own(a, false)}},
        {"BC", {other, b, c}, 0, {}, {own(other, false), own(b, true)}},
    };
    for (const Case& each : cases) {
        // An own agent that is not shared is taken alone if it serves the model, even where demo
        // and live ones would otherwise clash. A pinned instance overrides that, but must occur
        // exactly once among the candidates.
        const DispatchTarget target{.agents = each.agents, .model = "m"};
        EXPECT_EQ(spelled(order_candidates(each.candidates, target, each.index, each.pinned)), each.expected)
            << "case " << &each - cases;
    }
}

ASYNC_TEST(Candidates, OwnAgentsComeFirstAndOutliveTheDirectory) {
    // B is listed twice: the plain list keeps both, while merging with own agents leaves one of
    // each.
    const auto list = [](const http::Request&) {
        return http::json_response(std::vector{peer("B"), peer("A"), peer("B"), peer("C")});
    };
    const std::string directory = start_server(http::Router().get("/v1/1/nodes", list));
    const std::vector<Agent> agents{own(peer("A"), true)};
    const auto in_room = [&](std::uint16_t id) { return RoomConnection{.directory = directory, .room_id = id}; };

    // Room 0 means no room: the directory has no such route, so asking it would fail as room 2
    // does.
    EXPECT_EQ(spelled(co_await available_agents({{}, in_room(0), "m"})), "");
    EXPECT_EQ(spelled(co_await available_agents({agents, in_room(0), "m"})), "A");
    EXPECT_EQ(spelled(co_await available_agents({{}, in_room(1), "m"})), "BABC");
    EXPECT_EQ(spelled(co_await available_agents({agents, in_room(1), "m"})), "ABC");
    EXPECT_THAT(co_await message_of(available_agents({{}, in_room(2), "m"})), testing::HasSubstr("404"));
    // With an own agent at hand, the directory's failure is not reported.
    EXPECT_EQ(spelled(co_await available_agents({agents, in_room(2), "m"})), "A");
}

} // namespace
} // namespace tallowick
