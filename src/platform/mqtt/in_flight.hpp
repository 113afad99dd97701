#pragma once

#include "platform/mqtt/packet.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tallowick::mqtt {

/// The identifiers of packets that were sent and are not yet acknowledged.
class InFlight {
public:
    explicit InFlight(std::size_t window) : window_(window) {}

    bool is_full() const { return ids_.size() >= window_; }
    bool contains(PacketId id) const { return std::ranges::find(ids_, id) != ids_.end(); }

    /// Takes an identifier that is not in use.
    PacketId add() {
        do {
            ++last_;
        } while (last_ == 0 || contains(last_));
        return ids_.emplace_back(last_);
    }

    void remove(PacketId id) { std::erase(ids_, id); }

private:
    std::size_t window_;
    std::vector<PacketId> ids_;
    PacketId last_ = 0;
};

} // namespace tallowick::mqtt
