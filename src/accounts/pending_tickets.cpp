/*
 * Keeps issued jobs under their tickets, behind one mutex. A job can be taken while it is younger
 * than 120 seconds and read until it is 210: at 150 seconds `take` gives nothing and `read` still
 * gives the job. Expired entries are swept only by `insert`, so `read` checks the age itself.
 */
#include "accounts/pending_tickets.hpp"

#include "accounts/error_codes.hpp"

#include <utility>

namespace tallowick {
namespace {

constexpr std::size_t max_pending_jobs = 4096;
constexpr Duration claim_window = 120s;
constexpr Duration job_lifetime = 210s;

bool has_expired(const PendingJob& job, Instant now) {
    return now - job.issued >= job_lifetime;
}

bool pending_job_matches(const PendingJob& job, std::int64_t session, std::int64_t room, std::string_view instance,
                         Instant now) {
    return !job.job_key.empty() && job.agent_session == session && job.room == room && job.instance == instance &&
           now - job.issued < claim_window;
}

} // namespace

Result<> PendingTickets::insert(std::string ticket, PendingJob job) {
    const std::scoped_lock lock(mutex_);
    // Swept before the count, so that expired jobs do not use up the 4096 places.
    std::erase_if(jobs_, [now = job.issued](const auto& entry) { return has_expired(entry.second, now); });
    // A known ticket keeps its old job, as `try_emplace` does not overwrite.
    if (jobs_.size() >= max_pending_jobs || !jobs_.try_emplace(std::move(ticket), std::move(job)).second) {
        return fail(refusal(codes::conflict));
    }
    return {};
}

std::optional<PendingJob> PendingTickets::take(std::string_view ticket, std::int64_t session, std::int64_t room,
                                               std::string_view instance, Instant now) {
    const std::scoped_lock lock(mutex_);
    const auto entry = jobs_.find(ticket);
    if (entry == jobs_.end() || !pending_job_matches(entry->second, session, room, instance, now)) {
        return std::nullopt;
    }
    // Copied before the key is cleared: the entry stays for `read`, but its empty key makes a
    // second `take` fail.
    PendingJob job = entry->second;
    entry->second.job_key.clear();
    return job;
}

std::optional<PendingJob> PendingTickets::read(std::string_view ticket, Instant now) const {
    const std::scoped_lock lock(mutex_);
    const auto entry = jobs_.find(ticket);
    if (entry == jobs_.end() || has_expired(entry->second, now)) {
        return std::nullopt;
    }
    return entry->second;
}

} // namespace tallowick
