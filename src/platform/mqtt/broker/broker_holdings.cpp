// What each session holds apart from its backlog, and the cuts that make room when all that is held passes its bound.
#include "platform/mqtt/broker/broker.hpp"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace tallowick::mqtt {

/// The bytes that a session holds apart from its backlog.
void Broker::count_held(Session& session) {
    std::size_t searches = 0;
    for (const PendingSearch& pending : session.searches) {
        searches += pending.bytes();
    }
    session.held.set(session.reader.unread() + (session.will ? session.will->cost() : 0) + searches +
                     (session.route ? session.route->bytes() : 0) +
                     (session.filter_packet ? session.filter_packet->bytes() : 0));
}

/// What the session holds beyond what it has let go of since the last cut. Taking it begins a new round.
std::size_t Broker::take_held_on(Session& session) {
    const bool has_emptied = session.outbox.take_has_emptied();
    const bool has_read_whole = std::exchange(session.has_read_whole, false);
    return (has_emptied ? 0 : session.outbox.backlog_bytes()) + (has_read_whole ? 0 : session.reader.unread()) +
           (session.will ? session.will->cost() : 0);
}

/// Cuts off the clients that have held on to the most until `coming` more bytes fit. A client that keeps up is spared,
/// even if the bound is then passed: what such clients hold is small, or goes as fast as it comes.
void Broker::make_room(std::size_t coming) {
    std::vector<std::pair<std::size_t, Session*>> behind;
    for (auto& [id, session] : sessions_) {
        const std::size_t bytes = take_held_on(session);
        if (session.stage != Stage::ended && bytes > settings_.kept_up_holding) {
            behind.emplace_back(bytes, &session);
        }
    }
    std::ranges::sort(behind, std::greater(), [](const auto& entry) { return entry.first; });
    for (const auto& [bytes, session] : behind) {
        if (holdings_.bytes() + coming <= settings_.all_holdings) {
            break;
        }
        end(*session);
    }
}

} // namespace tallowick::mqtt
