/*
 * Keeps the presence list of a room under one mutex. There is no timer: entering and listing first
 * drop the silent entries, using the time that the caller passes in.
 */
#include "directory/node_map.hpp"

namespace tallowick {
namespace {

constexpr Duration online_window = 12s;

} // namespace

bool NodeMap::enter(Registration info, Instant now) {
    const std::scoped_lock lock(mutex_);
    // Purging first frees the name of a worker that has gone silent, so another instance can take
    // it at once.
    purge(now);
    const auto holder = entries_.find(info.name);
    if (holder != entries_.end() && holder->second.info.instance != info.instance) {
        return false;
    }
    // The name is looked up before `info` is moved from. For the present holder this renews both
    // its data and its time.
    Entry& entry = entries_[info.name];
    entry = {std::move(info), now};
    return true;
}

void NodeMap::leave(const Registration& info) {
    const std::scoped_lock lock(mutex_);
    const auto holder = entries_.find(info.name);
    if (holder != entries_.end() && holder->second.info.instance == info.instance) {
        entries_.erase(holder);
    }
}

std::vector<Peer> NodeMap::online(Instant now) {
    const std::scoped_lock lock(mutex_);
    purge(now);
    std::vector<Peer> peers;
    peers.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) {
        peers.push_back({.info = entry.info});
    }
    return peers;
}

void NodeMap::purge(Instant now) {
    // An entry seen exactly 12 seconds ago is already dropped.
    std::erase_if(entries_, [now](const auto& named) { return now - named.second.last_seen >= online_window; });
}

} // namespace tallowick
