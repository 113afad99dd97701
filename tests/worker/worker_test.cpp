#include "platform/runtime/queue.hpp"
#include "room/listing.hpp"
#include "support/async_test.hpp"
#include "support/test_room.hpp"
#include "worker/presence.hpp"
#include "worker/worker.hpp"

namespace tallowick {
namespace {

using testing::HasSubstr;

ASYNC_TEST(Worker, IsListedFromItsStartUntilItIsWithdrawn) {
    const TestRoom hub;
    const RoomConnection room = co_await hub.join();
    const WorkerHandle worker = co_await spawn_worker_loop(room, co_await demo_agent("alpha"));
    const std::vector<Peer> listed = co_await fetch_room_nodes(room);
    EXPECT_EQ(listed.at(0).info.instance, worker.registration.instance);

    co_await withdraw_worker(room, worker);
    EXPECT_TRUE(worker.loop.has_ended());
    EXPECT_TRUE((co_await fetch_room_nodes(room)).empty());

    RoomConnection unreachable = room;
    unreachable.directory = "127.0.0.1:1";
    EXPECT_EQ(co_await message_of(withdraw_worker(unreachable, worker)), "ok");
}

ASYNC_TEST(Worker, DoesNotStartWhereItCannotServe) {
    const TestRoom hub;
    const RoomConnection room = co_await hub.join();
    const Agent agent = co_await demo_agent("alpha");
    Agent local_server = agent;
    local_server.engine = Engine::LMStudio;
    RoomConnection stale = room;
    stale.token = std::string(64, '0');
    RoomConnection without_broker = room;
    without_broker.mqtt_port = 1;

    EXPECT_EQ(co_await message_of(spawn_worker_loop({}, local_server)), "Choose a room");
    EXPECT_EQ(co_await message_of(spawn_worker_loop(room, local_server)), "External endpoints are private");
    EXPECT_THAT(co_await message_of(spawn_worker_loop(stale, agent)), HasSubstr("401"));
    EXPECT_THAT(co_await message_of(spawn_worker_loop(without_broker, agent)), HasSubstr("MQTT broker"));
    EXPECT_TRUE((co_await fetch_room_nodes(room)).empty());
}

http::Response refuse_registration(const std::shared_ptr<Queue<Registration>>& heard, const http::Request& request) {
    heard->push(http::read_json_body<Registration>(request));
    return http::empty_response(503);
}

ASYNC_TEST(Worker, HeartbeatsTellTheLoadOfTheMomentAndOutliveRefusals) {
    const auto heard = std::make_shared<Queue<Registration>>();
    Agent agent = co_await demo_agent("alpha", 3);
    agent.room.directory =
        start_server(http::Router().post("/v1/7/register", std::bind_front(refuse_registration, heard)));
    agent.room.room_id = 7;
    EXPECT_THAT(co_await message_of(register_agent(agent)), HasSubstr("503"));
    EXPECT_EQ((co_await heard->pop()).profile, std::nullopt);

    agent.room.accounts = true;
    std::optional<Permit> in_use = agent.slot_semaphore.try_acquire(2);
    const TaskHandle heartbeat = spawn(registration_heartbeat(agent, 10ms));
    const Registration first = co_await heard->pop();
    EXPECT_EQ(first.busy, 2);
    EXPECT_EQ(first.profile, Profile::General);
    in_use.reset();
    while ((co_await heard->pop()).busy != 0) {
    }
    heartbeat.abort();
    co_await attempt(heartbeat.join());
}

} // namespace
} // namespace tallowick
