/*
 * Sends prompts the whole way from dispatch_prompt or run_prompts to demo agents and back, both to
 * agents held in the target and to workers reached through a room. Agents are made busy by holding
 * Permits on their slots, which the copies in targets and workers share. The last test counts
 * descriptors, tasks and slots to show that nothing remains of jobs that finished or were
 * abandoned.
 */
#include "coordinator/dispatch.hpp"
#include "coordinator/run_plan.hpp"
#include "mqtt/next_task.hpp"
#include "platform/runtime/event_loop.hpp"
#include "support/async_test.hpp"
#include "support/test_room.hpp"
#include "worker/task_loop.hpp"
#include "worker/worker.hpp"

#include <filesystem>

namespace tallowick {
namespace {

using testing::HasSubstr;

ASYNC_TEST(Dispatch, PassesOverBusyAgentsHereAndInTheRoom) {
    const TestRoom hub;
    Agent here = co_await demo_agent("here");
    // An own agent that is not shared would be the only candidate, and the two in the room would
    // never be tried.
    here.shared = true;
    const Agent first = co_await demo_agent("first");
    const Agent second = co_await demo_agent("second");
    const DispatchTarget target{{here}, co_await hub.join(), "m"};
    co_await spawn_worker_loop(target.room, first);
    co_await spawn_worker_loop(target.room, second);

    const Answer answer = co_await dispatch_prompt(" hello ", target, {.role = Profile::Reviewer});
    EXPECT_EQ(answer.node, "here");
    EXPECT_THAT(answer.text, testing::MatchesRegex("DEMO Review .*\n hello "));

    // The permits are named because their slots are given back when they go out of scope.
    const Permit here_busy = co_await here.slot_semaphore.acquire();
    const Permit first_busy = co_await first.slot_semaphore.acquire();
    const std::string longest(max_prompt_size, 'x');
    const Answer remote = co_await dispatch_prompt(longest, target);
    EXPECT_EQ(remote.node, "second");
    // Compared outside EXPECT_EQ, which would print both texts of 256 KiB on a mismatch.
    EXPECT_TRUE(remote.text == "DEMO " + longest);
    EXPECT_EQ(co_await message_of(dispatch_prompt(longest + "x", target)), "Empty prompt or over 256 KiB");
    EXPECT_EQ(co_await message_of(dispatch_prompt(" \n", target)), "Empty prompt or over 256 KiB");
    // A pinned agent is not passed over: the call fails although "second" is still free.
    EXPECT_EQ(co_await message_of(dispatch_prompt("p", target, {.pinned = first.registration.instance})), "agentBusy");

    // Now nobody has a free slot, and without a pin the dispatch waits for one until slot_wait
    // runs out.
    const Permit second_busy = co_await second.slot_semaphore.acquire();
    EXPECT_EQ(co_await message_of(dispatch_prompt("p", target, {.slot_wait = 300ms})), "Slot timeout");
}

ASYNC_TEST(Dispatch, AFailedAttemptEndsItWhileOthersAreFree) {
    Agent broken = co_await demo_agent("broken");
    broken.engine = Engine::Ollama;
    broken.endpoint_url = "http://127.0.0.1:1";
    const DispatchTarget local{.agents = {broken, co_await demo_agent("sound")}, .model = "m"};
    // Only a busy agent is passed over. A failed attempt ends the dispatch, so "sound" is not
    // tried, and the slot of "broken" is returned.
    EXPECT_THAT(co_await message_of(dispatch_prompt("p", local)), HasSubstr("127.0.0.1:1"));
    EXPECT_EQ(broken.slot_semaphore.available(), 1);
}

ASYNC_TEST(Dispatch, InAccountsModeAJobNeedsAKeyFromTheHub) {
    const TestBroker broker;
    const std::string refused(32, 'a');
    const Agent agent = co_await demo_agent("granted");
    // Lists the same agent twice, the first time under an instance that gets no key.
    const auto nodes = [refused, info = agent.registration](const http::Request&) {
        std::vector<Peer> peers(2, Peer{.info = info});
        peers[0].info.instance = refused;
        return http::json_response(peers);
    };
    // Serves both issue and claim. The key is the ticket doubled, so the two sides of a job arrive
    // at the same key without the hub keeping any state.
    const auto key_for_ticket = [refused](const http::Request& request) {
        const auto grant = http::read_json_body<Grant>(request);
        return grant.instance == refused ? http::text_response(429, "slowDown")
                                         : http::json_response(grant.ticket + grant.ticket);
    };
    http::Router hub;
    hub.get("/v1/7/nodes", nodes).post("/v1/7/issue", key_for_ticket).post("/v1/7/claim", key_for_ticket);
    hub.post("/v1/7/register", [](const http::Request&) { return http::empty_response(204); });
    const DispatchTarget target{
        .room = {.directory = start_server(hub), .broker_address = broker.address(), .room_id = 7, .accounts = true},
        .model = "m",
    };
    co_await spawn_worker_loop(target.room, agent);

    // Index 0 tries the refused instance first, and the refusal is final. Index 1 rotates the
    // list, so the real one comes first.
    EXPECT_THAT(co_await message_of(dispatch_prompt("p", target)), HasSubstr("429"));
    EXPECT_EQ((co_await dispatch_prompt("p", target, {.index = 1})).text, "DEMO p");
}

/// The open descriptors of this process, and the tasks of the calling thread.
std::pair<std::ptrdiff_t, std::size_t> resources() {
    return {std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd")),
            EventLoop::current().task_count()};
}

Async<> await_job(mqtt::Client& client, const Agent& agent) {
    co_await next_task(client, agent.room, agent.registration.instance);
}

// The yield lets the other tasks on this thread run; without it they could never take the slots.
Async<> await_all_slots_taken(const Agent& agent) {
    while (agent.slot_semaphore.available() > 0) {
        co_await yield_now();
    }
}

// Takes the target by value, so that one built in the call lives as long as the coroutine.
Async<> run_and_forget(std::size_t prompts, DispatchTarget target) {
    co_await run_prompts(std::vector<std::string>(prompts, "p"), target);
}

Async<> finish_and_abandon_jobs() {
    const TestRoom hub;
    Agent agent = co_await demo_agent("alpha", 2);
    co_await yield_now();
    const auto before = resources();
    {
        // The scope ends the room connection, the worker's handle and the client before the final
        // count.
        const DispatchTarget target{.room = co_await hub.join(), .model = "m"};
        const WorkerHandle worker = co_await spawn_worker_loop(target.room, agent);
        co_await run_and_forget(4, target);
        // Abandoned while some modules are being answered and the others ask for a slot, remotely and locally.
        EXPECT_EQ(co_await race(await_all_slots_taken(agent), run_and_forget(8, target)), 0);
        // Both slots must be free again first, or the next race would end at once on those still
        // taken.
        co_await eventually([&] { return agent.slot_semaphore.available() == 2; });
        EXPECT_EQ(co_await race(await_all_slots_taken(agent), run_and_forget(8, {{agent}, {}, "m"})), 0);
        co_await withdraw_worker(target.room, worker);

        // Abandoned while waiting for a worker that never answers.
        Agent silent = co_await demo_agent("silent");
        silent.room = target.room;
        // Connects in the silent agent's name without a worker loop: a job is received, which ends
        // the race, but never answered.
        mqtt::Client client = co_await connect_worker(silent);
        EXPECT_EQ(co_await race(await_job(client, silent), run_and_forget(8, target)), 0);
    }
    // Abandoned work is wound up by tasks that still have to run, so the count falls back only
    // after a while.
    co_await eventually([&] { return resources() == before; });
    EXPECT_EQ(resources(), before);
    EXPECT_EQ(agent.slot_semaphore.available(), 2);
}

TEST(Dispatch, FinishedAndAbandonedJobsLeaveNoSocketTaskOrPermit) {
    // On one thread, so that its count of tasks is that of requester, worker and hub together.
    Runtime(1).block_on(finish_and_abandon_jobs());
}

} // namespace
} // namespace tallowick
