#include "mqtt/exchange.hpp"

#include "mqtt/connect.hpp"
#include "mqtt/room_reply.hpp"
#include "mqtt/room_seal.hpp"
#include "mqtt/room_topic.hpp"

namespace tallowick {

Async<std::optional<Answer>> exchange_job(const RoomConnection& room, std::string ticket, Task task,
                                          std::string_view key, Duration limit) {
    const std::string task_topic = room_topic(room, "task", task.instance);
    const std::string result_topic = room_topic(room, "result", ticket);
    mqtt::Client client = co_await mqtt_connect(room, result_topic);

    // In accounts mode the worker needs the ticket in clear, to claim the key that opens the rest.
    const std::string prefix = room.accounts ? ticket : "";
    const std::string work = json::to_text(Work{std::move(ticket), std::move(task), unix_now_secs()});
    co_await client.publisher().publish(task_topic, unwrap(room_message(key, task_topic, work, prefix)));
    co_return co_await await_room_reply(client, result_topic, key, limit);
}

} // namespace tallowick
