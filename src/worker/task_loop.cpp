#include "worker/task_loop.hpp"

#include "agents/execute.hpp"
#include "mqtt/connect.hpp"
#include "mqtt/next_task.hpp"
#include "mqtt/room_seal.hpp"
#include "mqtt/room_topic.hpp"
#include "platform/os/output.hpp"
#include "platform/runtime/task.hpp"
#include "worker/presence.hpp"
#include "worker/replay_guard.hpp"

namespace tallowick {
namespace {

constexpr Duration reconnect_pause = 1s;

/// A failure is an answer like any other. Nothing means that no slot was free.
Async<std::optional<Answer>> reply_to(const Agent& agent, Task task) {
    try {
        co_return co_await execute_task(agent, std::move(task));
    } catch (const Error& error) {
        co_return failed_answer(error.message());
    }
}

Async<> answer_task(Agent agent, mqtt::Publisher publisher, OpenedWork job) {
    const std::string reply = json::to_text(co_await reply_to(agent, std::move(job.work.task)));
    const std::string topic = room_topic(agent.room, "result", job.work.ticket);
    try {
        co_await publisher.publish(topic, unwrap(room_message(job.key, topic, reply)));
    } catch (const Error& error) {
        print_diagnostic(error.message());
    }
}

Async<> receive_tasks(const Agent& agent, mqtt::Client client, ReplayGuard& guard) {
    for (;;) {
        OpenedWork job = co_await next_task(client, agent.room, agent.registration.instance);
        if (guard.admit(job.work, unix_now_secs(), Clock::now())) {
            spawn(answer_task(agent, client.publisher(), std::move(job)));
        }
    }
}

Async<mqtt::Client> reconnect(const Agent& agent) {
    for (;;) {
        co_await sleep_for(reconnect_pause);
        if (Result<mqtt::Client> client = co_await attempt(connect_worker(agent))) {
            co_return *std::move(client);
        }
    }
}

} // namespace

Async<mqtt::Client> connect_worker(const Agent& agent) {
    const std::string topic = room_topic(agent.room, "task", agent.registration.instance);
    if (mqtt_uses_websocket(agent.room)) {
        // The room socket grants a task topic only to a worker that is online.
        co_await register_agent(agent);
        co_return co_await mqtt_connect(agent.room, topic);
    }
    // Subscribing first means that nobody finds the worker before it can hear them.
    mqtt::Client client = co_await mqtt_connect(agent.room, topic);
    co_await register_agent(agent);
    co_return client;
}

Async<> worker_loop(Agent agent, mqtt::Client client) {
    ReplayGuard guard;
    for (;;) {
        // Neither ends of its own accord, so this waits for the connection to fail.
        co_await attempt(run_both(receive_tasks(agent, std::move(client), guard), registration_heartbeat(agent)));
        client = co_await reconnect(agent);
    }
}

} // namespace tallowick
