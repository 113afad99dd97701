#include "accounts/job_tickets.hpp"

#include "accounts/error_codes.hpp"
#include "accounts/room_member.hpp"
#include "platform/crypto/random.hpp"

namespace tallowick {
namespace {

constexpr std::int64_t max_jobs_per_minute = 60;

struct OnlineWorker {
    std::int64_t id = 0;
    std::int64_t session = 0;
};

Async<OnlineWorker> granted_worker(const TicketRequest& request) {
    const auto row = co_await request.db.query_optional(
        "SELECT id,session_id FROM tw_online WHERE room_id=$1 AND instance=$2", request.room, request.grant.instance);
    require(row.has_value(), codes::denied);
    co_return OnlineWorker{.id = row->integer(0), .session = row->integer(1)};
}

} // namespace

Async<std::string> issue_ticket(TicketRequest request) {
    const auto& [db, pending, sid, room, grant] = request;
    const OnlineWorker worker = co_await granted_worker(request);

    const postgres::Row recent = co_await db.query_one(
        "SELECT count(*) FROM tw_jobs WHERE requester_id=$1 AND created_at>now()-interval '1 minute'", sid);
    require(recent.integer(0) < max_jobs_per_minute, codes::slow_down);
    // Written first, so that a ticket which the registry refuses counts towards the rate too.
    co_await db.execute("INSERT INTO tw_jobs(requester_id,agent_id) VALUES($1,$2)", sid, worker.id);

    std::string key = random_hex256();
    unwrap(pending.insert(grant.ticket, {.instance = grant.instance,
                                         .job_key = key,
                                         .issued = Clock::now(),
                                         .requester = sid,
                                         .agent_session = worker.session,
                                         .room = room}));
    co_return key;
}

Async<std::string> claim_ticket(TicketRequest request) {
    const auto& [db, pending, sid, room, grant] = request;
    const OnlineWorker worker = co_await granted_worker(request);
    require(worker.session == sid, codes::denied);

    const std::optional<PendingJob> job = pending.take(grant.ticket, sid, room, grant.instance);
    require(job.has_value(), codes::denied);
    // The key has left the registry by now: if the requester is gone, nobody ever gets it.
    co_await member_privilege(db, job->requester, room);
    co_return job->job_key;
}

} // namespace tallowick
