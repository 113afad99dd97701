/*
 * Refuses work that is malformed, too far from the present or already seen. A list ordered by
 * sighting time and a map into it change together.
 */
#include "worker/replay_guard.hpp"

#include "records/characters.hpp"

namespace tallowick {
namespace {

// Counts both ways: an issue time of 1000 passes from 880 through 1120.
constexpr std::uint64_t max_clock_distance_secs = 120;
/// Longer than the whole time for which one issue time passes, early and late together.
constexpr Duration ticket_memory = 250s;

} // namespace

bool ReplayGuard::admit(const Work& work, std::uint64_t unix_now, Instant now) {
    // Subtracting the smaller from the larger keeps the unsigned result from wrapping.
    const std::uint64_t distance = std::max(work.issued, unix_now) - std::min(work.issued, unix_now);
    if (!is_hex128(work.ticket) || distance > max_clock_distance_secs) {
        return false;
    }
    forget_old_tickets(now);
    if (const auto seen = seen_tickets_.find(work.ticket); seen != seen_tickets_.end()) {
        seen->second->at = now;
        // The refreshed sighting moves to the back to keep the list in order of age; splicing
        // leaves its iterator valid.
        sightings_.splice(sightings_.end(), sightings_, seen->second);
        return false;
    }
    const auto sighting = sightings_.insert(sightings_.end(), {work.ticket, now});
    seen_tickets_.emplace(sighting->ticket, sighting);
    return true;
}

void ReplayGuard::forget_old_tickets(Instant now) {
    while (!sightings_.empty() && now - sightings_.front().at >= ticket_memory) {
        // The map entry goes first, because its key views the string that pop_front destroys.
        seen_tickets_.erase(sightings_.front().ticket);
        sightings_.pop_front();
    }
}

} // namespace tallowick
