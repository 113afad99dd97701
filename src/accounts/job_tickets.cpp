/*
 * Hands one job key to two parties in turn. issue_ticket records the job, draws the key and puts
 * it into the pending registry; claim_ticket takes it out again for the worker's session. Both
 * first await the worker lookup that the caller sent beforehand, and fail at once if it found no
 * row.
 */
#include "accounts/job_tickets.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/session.hpp"
#include "platform/crypto/random.hpp"

namespace tallowick {
namespace {

constexpr std::int64_t max_jobs_per_minute = 60;

struct OnlineWorker {
    std::int64_t id = 0;
    std::int64_t session = 0;
};

Async<OnlineWorker> granted_worker(postgres::Pending lookup) {
    const auto row = co_await lookup.optional_row();
    require(row.has_value(), codes::denied);
    co_return OnlineWorker{.id = row->integer(0), .session = row->integer(1)};
}

} // namespace

postgres::Pending send_online_worker(postgres::Client& db, std::uint16_t room, std::string_view instance) {
    return db.send("SELECT id,session_id FROM tw_online WHERE room_id=$1 AND instance=$2", room, instance);
}

Async<std::string> issue_ticket(TicketRequest request) {
    const auto& [db, pending, sid, room, grant, lookup] = request;
    const OnlineWorker worker = co_await granted_worker(lookup);

    // Written first, so that a ticket which the registry refuses counts towards the rate too.
    const std::uint64_t recorded = co_await db.execute(
        "INSERT INTO tw_jobs(requester_id,agent_id) SELECT $1,$2 "
        "WHERE (SELECT count(*) FROM tw_jobs WHERE requester_id=$1 AND created_at>now()-interval '1 minute')<$3",
        sid, worker.id, max_jobs_per_minute);
    // The count leaves out the new row: with 59 jobs in the last minute the insert writes the
    // sixtieth, with 60 it writes nothing and the request is refused.
    require(recorded == 1, codes::slow_down);

    std::string key = random_hex256();
    // A ticket that the registry refuses throws here, so its key is never given out.
    unwrap(pending.insert(grant.ticket, {.instance = grant.instance,
                                         .job_key = key,
                                         .issued = Clock::now(),
                                         .requester = sid,
                                         .agent_session = worker.session,
                                         .room = room}));
    co_return key;
}

Async<std::string> claim_ticket(TicketRequest request) {
    const auto& [db, pending, sid, room, grant, lookup] = request;
    const OnlineWorker worker = co_await granted_worker(lookup);
    // Checked before the take, so that an attempt from another session does not touch the
    // registry.
    require(worker.session == sid, codes::denied);

    const std::optional<PendingJob> job = pending.take(grant.ticket, sid, room, grant.instance);
    require(job.has_value(), codes::denied);
    // The key has left the registry by now: if the requester is gone, nobody ever gets it.
    require(co_await room_privilege(db, job->requester, room, RoomScope::joined) != "guest", codes::denied);
    co_return job->job_key;
}

} // namespace tallowick
