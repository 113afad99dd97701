#include "mqtt/connect.hpp"
#include "mqtt/exchange.hpp"
#include "mqtt/next_task.hpp"
#include "mqtt/room_seal.hpp"
#include "mqtt/room_topic.hpp"
#include "platform/runtime/queue.hpp"
#include "records/directory.hpp"
#include "support/async_test.hpp"
#include "support/http_server.hpp"
#include "support/test_broker.hpp"

namespace tallowick {
namespace {

const std::string job_key(64, 'a');
const std::string instance(32, 'f');

std::string ticket(char digit) {
    return std::string(32, digit);
}

/// Hands out the job key for any ticket but the one of zeros.
http::Response claim(const std::shared_ptr<Queue<std::string>>& claimed, const http::Request& request) {
    const auto grant = http::read_json_body<Grant>(request);
    EXPECT_EQ(request.headers.get("authorization"), "Bearer session");
    EXPECT_EQ(grant.instance, instance);
    claimed->push(grant.ticket);
    return grant.ticket == ticket('0') ? http::text_response(403, "denied") : http::json_response(job_key);
}

ASYNC_TEST(NextTask, InAccountsModeOpensOnlyWhatTheHubVouchesFor) {
    const TestBroker broker;
    const auto claimed = std::make_shared<Queue<std::string>>();
    const RoomConnection room{
        .directory = start_server(http::Router().post("/v1/7/claim", std::bind_front(claim, claimed))),
        .token = "session",
        .broker_address = broker.address(),
        .room_id = 7,
        .accounts = true,
    };
    const std::string topic = room_topic(room, "task", instance);
    mqtt::Client worker = co_await mqtt_connect(room, topic, 1min);
    const auto job = [&](char outside, char inside, const std::string& to, const std::string& key) {
        const Work work{.ticket = ticket(inside), .task = {.prompt = "forged", .instance = to}};
        return unwrap(room_message(key, topic, json::to_text(work), ticket(outside)));
    };

    const std::string dropped[] = {
        ticket('e') + std::string(40, 'x'),
        job('z', 'z', instance, job_key),
        job('0', '0', instance, job_key),
        ticket('1') + std::string(41, 'x'),
        job('2', '2', instance, std::string(64, 'b')),
        job('3', '4', instance, job_key),
        job('5', '5', ticket('e'), job_key),
        unwrap(room_message(job_key, topic, "{}", ticket('6'))),
    };
    for (const std::string& message : dropped) {
        co_await worker.publisher().publish(topic, message);
    }
    // Once this has come back, so has all the above, and a job from another connection cannot overtake it.
    co_await worker.publisher().publish(topic, job('7', '7', instance, job_key));
    EXPECT_EQ((co_await next_task(worker, room, instance)).work.ticket, ticket('7'));
    for (const char digit : std::string_view("0123567")) {
        EXPECT_EQ(co_await claimed->pop(), ticket(digit));
    }

    const Task task{.prompt = "real", .instance = instance};
    EXPECT_EQ(co_await message_of(exchange_job(room, ticket('8'), task, job_key, 250ms)), "deadline has elapsed");
    const OpenedWork opened = co_await next_task(worker, room, instance);
    EXPECT_EQ(opened.work.ticket, ticket('8'));
    EXPECT_EQ(opened.work.task.prompt, "real");
    EXPECT_EQ(opened.key, job_key);
}

} // namespace
} // namespace tallowick
