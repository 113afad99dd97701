#pragma once

#include "platform/base/time.hpp"
#include "records/work.hpp"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <string_view>

namespace tallowick {

/// Lets each job through once. Anyone on the broker can copy a sealed job and send it again: a recent copy is known by
/// its ticket, and an old one by its issue time.
class ReplayGuard {
public:
    ReplayGuard() = default;
    ReplayGuard(const ReplayGuard&) = delete;
    ReplayGuard& operator=(const ReplayGuard&) = delete;

    /// `unix_now` is compared with the issue time; `now` ages the tickets, and never runs backwards.
    bool admit(const Work& work, std::uint64_t unix_now, Instant now);

private:
    struct Sighting {
        std::string ticket;
        Instant at;
    };

    void forget_old_tickets(Instant now);

    /// The last sighting of each ticket, oldest first, so that forgetting never walks through the recent ones.
    std::list<Sighting> sightings_;
    /// Its keys view the tickets in `sightings_`.
    std::map<std::string_view, std::list<Sighting>::iterator> seen_tickets_;
};

} // namespace tallowick
