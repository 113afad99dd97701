#include "mqtt/room_reply.hpp"

#include "mqtt/room_seal.hpp"

namespace tallowick {
namespace {

Async<std::optional<Answer>> next_reply(mqtt::Client& client, std::string_view topic, std::string_view key) {
    for (;;) {
        if (const auto plaintext = room_open(key, topic, co_await next_payload(client, topic))) {
            if (auto reply = json::from_text<std::optional<Answer>>(*plaintext)) {
                co_return *std::move(reply);
            }
        }
    }
}

} // namespace

Async<std::string> next_payload(mqtt::Client& client, std::string_view topic) {
    for (;;) {
        if (mqtt::Message message = co_await client.receive(); message.topic == topic && !message.retained) {
            co_return std::move(message.payload);
        }
    }
}

Async<std::optional<Answer>> await_room_reply(mqtt::Client& client, std::string_view topic, std::string_view key,
                                              Duration limit) {
    return with_deadline(limit, next_reply(client, topic, key));
}

} // namespace tallowick
