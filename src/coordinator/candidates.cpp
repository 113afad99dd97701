#include "coordinator/candidates.hpp"

#include "room/listing.hpp"

#include <algorithm>
#include <limits>
#include <ranges>
#include <unordered_set>

namespace tallowick {
namespace {

/// The share of the slots that is in use, in ten-thousandths. A worker without any slot comes last.
std::uint32_t load_key(const Peer& peer) {
    const std::uint32_t busy = peer.info.busy;
    return peer.info.slots == 0 ? std::numeric_limits<std::uint32_t>::max() : busy * 10'000 / peer.info.slots;
}

/// Puts the lightest loads first, starting from the candidate at `index`: equal loads keep their turns from there.
void turn_and_load_order(std::vector<Peer>& candidates, std::uint64_t index) {
    const std::size_t count = candidates.size();
    const std::size_t first = index % count;
    // A key is a load and a turn, and no two turns are equal, so the order is the same however the sort runs.
    std::vector<std::pair<std::uint32_t, std::size_t>> keys;
    keys.reserve(count);
    for (std::size_t turn = 0; turn < count; ++turn) {
        keys.emplace_back(load_key(candidates[(first + turn) % count]), turn);
    }
    std::ranges::sort(keys);
    std::vector<Peer> ordered;
    ordered.reserve(count);
    for (const auto& [load, turn] : keys) {
        ordered.push_back(std::move(candidates[(first + turn) % count]));
    }
    candidates = std::move(ordered);
}

bool has_private_provider(const DispatchTarget& target) {
    return std::ranges::any_of(
        target.agents, [&](const Agent& agent) { return !agent.shared && agent.registration.model == target.model; });
}

bool is_private(const DispatchTarget& target, const Peer& peer) {
    const Agent* agent = find_agent(target, peer.info.instance);
    return agent != nullptr && !agent->shared;
}

} // namespace

Async<std::vector<Peer>> available_agents(const DispatchTarget& target) {
    const bool joined = target.room.room_id != 0;
    if (joined && target.agents.empty()) {
        co_return co_await fetch_room_nodes(target.room);
    }
    std::vector<Peer> candidates;
    std::unordered_set<std::string> instances;
    for (const Agent& agent : target.agents) {
        candidates.push_back({.info = agent.registration});
        instances.insert(agent.registration.instance);
    }
    if (joined) {
        for (Peer& node : (co_await attempt(fetch_room_nodes(target.room))).value_or(std::vector<Peer>())) {
            if (instances.insert(node.info.instance).second) {
                candidates.push_back(std::move(node));
            }
        }
    }
    co_return candidates;
}

Result<std::vector<Peer>> order_candidates(std::vector<Peer> candidates, const DispatchTarget& target,
                                           std::uint64_t index, const std::optional<std::string>& pinned) {
    if (pinned) {
        std::erase_if(candidates, [&](const Peer& peer) { return peer.info.instance != *pinned; });
        if (candidates.size() != 1 || candidates.front().info.model != target.model) {
            return fail("agentUnavailable");
        }
    } else if (has_private_provider(target)) {
        // Whoever keeps a model private expects its prompts to stay on this machine.
        std::erase_if(candidates, [&](const Peer& peer) { return !is_private(target, peer); });
    }

    std::erase_if(candidates, [&](const Peer& peer) { return peer.info.model != target.model; });
    if (candidates.empty()) {
        return fail("No provider for {}", target.model);
    }
    const bool mock = candidates.front().info.mock;
    if (std::ranges::any_of(candidates, [mock](const Peer& peer) { return peer.info.mock != mock; })) {
        return fail("Use distinct aliases for demo and live models");
    }

    turn_and_load_order(candidates, index);
    return candidates;
}

const Agent* find_agent(const DispatchTarget& target, std::string_view instance) {
    const auto found = std::ranges::find_if(
        target.agents, [instance](const Agent& agent) { return agent.registration.instance == instance; });
    return found == target.agents.end() ? nullptr : &*found;
}

} // namespace tallowick
