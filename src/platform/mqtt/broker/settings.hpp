#pragma once

#include "platform/base/time.hpp"
#include "platform/mqtt/limits.hpp"

#include <cstddef>

namespace tallowick::mqtt {

/// The bytes that the broker may hold for all clients together: their backlogs, each message counted once however many
/// wait for it, the packets they have partly sent, and their wills.
inline constexpr std::size_t all_holdings_limit = 128 * 1024 * 1024;

/// The defaults are those of the hub's broker.
struct BrokerSettings {
    /// The least time between two accepted connections.
    Duration accept_gap = 1ms;
    /// How long a new connection has to send its CONNECT.
    Duration connect_limit = 5s;
    std::size_t most_connections = 512;
    /// Without the fixed header.
    std::size_t largest_packet = packet_limit;
    /// Messages to one client that may be unacknowledged at once.
    std::size_t most_in_flight = 64;

    /// A client's backlog may hold this many messages of any size, or any number that fit into the log's segments.
    /// A client that falls further behind is cut off; no message is ever dropped for one that stays.
    std::size_t most_queued = 100;
    std::size_t segment_size = 2 * 1024 * 1024;
    std::size_t segments = 2;
    /// The bytes that no backlog may pass, however few its messages.
    std::size_t largest_backlog = 32 * 1024 * 1024;
    /// When a message or a read would pass this, the clients that hold the most are cut off until it fits, but never
    /// one that keeps up: one that holds no more than `kept_up_holding` beyond what it has let go of since the last
    /// cut, that is a backlog it has emptied or a packet begun after a whole one came in. A will is never let go.
    std::size_t all_holdings = all_holdings_limit;
    std::size_t kept_up_holding = 64 * 1024;

    /// One client's subscriptions, and the bytes of their filters together. Further ones are refused.
    std::size_t most_filters = 256;
    std::size_t most_filter_bytes = 128 * 1024;
    /// All retained messages, and their bytes together. The oldest make room for new ones.
    std::size_t most_retained = 10'000;
    std::size_t most_retained_bytes = 16 * 1024 * 1024;
    /// What the broker does for one client before others get their turn: each packet read, each message delivered and
    /// each step of a search for retained messages is a step. Whatever is left waits for the client's next turn.
    std::size_t turn_steps = 4'096;
    /// What is done for a client as soon as its bytes come, in the same steps. Its other turns wait in line with those
    /// of everyone else, so that many clients who send at once hold up one who comes next by little.
    std::size_t first_turn_steps = 512;
    /// A new subscription's retained messages are looked for only while less than this waits for its client, so that
    /// they come as fast as the client takes them.
    std::size_t retained_ahead = 64 * 1024;
};

} // namespace tallowick::mqtt
