/*
 * Sends one task to one worker in two steps: a ticket and key are issued through the store, then
 * the job is exchanged over the broker with them. The first step throws its failures; the second
 * returns them as codes.
 */
#include "accounts/relay.hpp"

#include "accounts/room_operations.hpp"
#include "mqtt/exchange.hpp"
#include "platform/crypto/random.hpp"
#include "records/directory.hpp"

namespace tallowick {
namespace {

/// Not the 404 of a worker that nobody could find: this one was there, and the hub got nothing back from it.
constexpr ErrorCode no_answer{502, codes::agent_unavailable.word};

} // namespace

Async<std::expected<Answer, ErrorCode>> ask_agent_via_broker(const AccountsState& state, const http::Headers& headers,
                                                             Task task, std::uint16_t room) {
    const Grant grant{.instance = task.instance, .ticket = random_hex128()};
    // Awaited to its end first, so this call no longer holds the store's lock while the worker is
    // at work.
    const auto key =
        (co_await room_op_handler(state, headers, room, "issue", json::to_value(grant))).get<std::string>();

    const RoomConnection connection{.broker_address = state.broker_address, .room_id = room, .accounts = true};
    Result<std::optional<Answer>> reply =
        co_await attempt(exchange_job(connection, grant.ticket, std::move(task), key));
    if (!reply) {
        co_return std::unexpected(no_answer);
    }
    std::optional<Answer>& answer = *reply;
    // No answer is reported as a busy worker, and an answer marked as failed as a failed one.
    if (!answer || answer->failed) {
        co_return std::unexpected(answer ? codes::agent_failed : codes::agent_busy);
    }
    co_return *std::move(answer);
}

} // namespace tallowick
