/*
 * Finds a worker for one prompt by offering it to candidates one at a time. Each pass fetches the
 * agents afresh, since rooms and loads change, puts them in order and builds a new task for each
 * offer. An empty offer means that the candidate is busy and the next one is tried. After a pass
 * without an answer the loop pauses and begins again, until the wait from the options is used up.
 */
#include "coordinator/dispatch.hpp"

#include "agents/execute.hpp"
#include "mqtt/exchange.hpp"
#include "mqtt/ticket.hpp"
#include "platform/crypto/random.hpp"

namespace tallowick {
namespace {

constexpr Duration pause_between_passes = 250ms;

Async<std::optional<Answer>> remote_attempt(const RoomConnection& room, Task task) {
    std::string ticket = random_hex128();
    // With accounts, a key is requested for this ticket and instance alone; without them, the
    // room's token serves as the key.
    const std::string key = room.accounts
                                ? co_await ticket_request(room, "issue", {.instance = task.instance, .ticket = ticket})
                                : room.token;
    co_return co_await exchange_job(room, std::move(ticket), std::move(task), key);
}

/// Gives nothing when the candidate has no free slot.
Async<std::optional<Answer>> offer(const DispatchTarget& target, Task task) {
    const Agent* local = find_agent(target, task.instance);
    return local != nullptr ? execute_task(*local, std::move(task)) : remote_attempt(target.room, std::move(task));
}

} // namespace

Async<Answer> dispatch_prompt(std::string_view prompt, const DispatchTarget& target, DispatchOptions options) {
    if (!valid_prompt(prompt)) {
        throw Error("Empty prompt or over 256 KiB");
    }
    // The deadline is looked at only after a whole pass, so even a wait of zero offers the prompt
    // to each candidate once.
    const Instant give_up = Clock::now() + options.slot_wait;
    for (;;) {
        const std::vector<Peer> candidates =
            unwrap(order_candidates(co_await available_agents(target), target, options.index, options.pinned));
        for (const Peer& candidate : candidates) {
            // Each offer consumes its task, so the prompt is copied for every candidate.
            Task task{
                .role = options.role,
                .model = target.model,
                .prompt = std::string(prompt),
                .structured = options.structured,
                .instance = candidate.info.instance,
            };
            if (std::optional<Answer> answer = co_await offer(target, std::move(task))) {
                co_return *std::move(answer);
            }
        }
        if (options.pinned) {
            throw Error("agentBusy");
        }
        if (Clock::now() >= give_up) {
            throw Error("Slot timeout");
        }
        co_await sleep_for(pause_between_passes);
    }
}

} // namespace tallowick
