#pragma once

#include "platform/base/error.hpp"
#include "platform/base/time.hpp"

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick {

struct PendingJob {
    std::string instance;
    /// Empty once the worker has claimed it.
    std::string job_key;
    Instant issued;
    /// Session ids.
    std::int64_t requester = 0;
    std::int64_t agent_session = 0;
    std::int64_t room = 0;
};

/// The jobs whose tickets were issued in the last 210 seconds, by ticket. Kept in memory only.
class PendingTickets {
public:
    /// `job.issued` is taken for the present. Fails with "conflict" when the ticket is known or 4096 others are.
    Result<> insert(std::string ticket, PendingJob job);

    /// The job with its key, once, and only for the worker that it was issued for, in the first 120 seconds.
    std::optional<PendingJob> take(std::string_view ticket, std::int64_t session, std::int64_t room,
                                   std::string_view instance, Instant now = Clock::now());

    /// A copy of the ticket's job; nothing when there is none or it has expired.
    std::optional<PendingJob> read(std::string_view ticket, Instant now = Clock::now()) const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, PendingJob, std::less<>> jobs_;
};

} // namespace tallowick
