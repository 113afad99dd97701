#include "mqtt/next_task.hpp"

#include "mqtt/room_reply.hpp"
#include "mqtt/room_seal.hpp"
#include "mqtt/room_topic.hpp"
#include "mqtt/ticket.hpp"
#include "platform/crypto/sealing.hpp"

namespace tallowick {
namespace {

constexpr std::size_t ticket_size = 32;

std::optional<OpenedWork> open_work(std::string key, std::string_view topic, std::string_view sealed) {
    if (const auto plaintext = room_open(key, topic, sealed)) {
        if (auto work = json::from_text<Work>(*plaintext)) {
            return OpenedWork{*std::move(work), std::move(key)};
        }
    }
    return std::nullopt;
}

Async<std::optional<OpenedWork>> claim_work(const RoomConnection& room, std::string_view instance,
                                            std::string_view topic, std::string_view message) {
    if (message.size() <= ticket_size + sealing_overhead) {
        co_return std::nullopt;
    }
    const Grant grant{.instance = std::string(instance), .ticket = std::string(message.substr(0, ticket_size))};
    Result<std::string> key = co_await attempt(ticket_request(room, "claim", grant));
    if (!key) {
        co_return std::nullopt;
    }
    std::optional<OpenedWork> opened = open_work(*std::move(key), topic, message.substr(ticket_size));
    // The hub vouches for this ticket and this worker, and for no other that the requester may have sealed inside.
    if (opened && (opened->work.ticket != grant.ticket || opened->work.task.instance != grant.instance)) {
        co_return std::nullopt;
    }
    co_return opened;
}

} // namespace

Async<OpenedWork> next_task(mqtt::Client& client, const RoomConnection& room, std::string_view instance) {
    const std::string topic = room_topic(room, "task", instance);
    for (;;) {
        const std::string message = co_await next_payload(client, topic);
        std::optional<OpenedWork> opened =
            room.accounts ? co_await claim_work(room, instance, topic, message) : open_work(room.token, topic, message);
        if (opened) {
            co_return *std::move(opened);
        }
    }
}

} // namespace tallowick
