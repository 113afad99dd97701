/*
 * Checks the registry that keeps a job's key until its worker fetches it. Time is passed in as an
 * argument, so the limits of 120 and 210 seconds are tested without waiting.
 */
#include "accounts/pending_tickets.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

constexpr std::int64_t worker = 2;
constexpr std::int64_t room = 3;

PendingJob job_at(Instant issued) {
    return {
        .instance = "ab", .job_key = "key", .issued = issued, .requester = 1, .agent_session = worker, .room = room};
}

TEST(PendingTickets, HandsTheKeyOnceToItsOwnWorkerInTime) {
    PendingTickets tickets;
    const Instant start = Clock::now();
    ASSERT_TRUE(tickets.insert("T", job_at(start)));

    // These five calls each get one thing wrong, and none of them may use up the key, which the
    // sixth still receives.
    EXPECT_FALSE(tickets.take("t", worker, room, "ab", start));
    EXPECT_FALSE(tickets.take("T", worker + 1, room, "ab", start));
    EXPECT_FALSE(tickets.take("T", worker, room + 1, "ab", start));
    EXPECT_FALSE(tickets.take("T", worker, room, "AB", start));
    EXPECT_FALSE(tickets.take("T", worker, room, "ab", start + 120s));
    EXPECT_EQ(tickets.take("T", worker, room, "ab", start + 119'999ms).value().job_key, "key");
    EXPECT_FALSE(tickets.take("T", worker, room, "ab", start));

    // The entry outlives its key: the ticket stays known until 210 seconds after its issue.
    EXPECT_EQ(tickets.read("T", start + 209'999ms).value().job_key, "");
    EXPECT_FALSE(tickets.read("T", start + 210s));
}

TEST(PendingTickets, RefusesAKnownTicketAndAFullRegistryUntilEntriesExpire) {
    PendingTickets tickets;
    const Instant start = Clock::now();
    ASSERT_TRUE(tickets.insert("first", job_at(start)));
    EXPECT_EQ(message_of(tickets.insert("first", job_at(start + 1s))), "conflict");

    // With "first" this makes 4096 entries, which is the limit.
    for (int i = 1; i < 4096; ++i) {
        ASSERT_TRUE(tickets.insert(std::to_string(i), job_at(start + 1s)));
    }
    EXPECT_EQ(message_of(tickets.insert("new", job_at(start + 209'999ms))), "conflict");
    // The new job's issue time serves as the present. At 210 s "first" has expired and its name is
    // free again, while the others, issued a second later, still fill the registry.
    EXPECT_EQ(message_of(tickets.insert("first", job_at(start + 210s))), "ok");
    EXPECT_EQ(message_of(tickets.insert("new", job_at(start + 210s))), "conflict");
}

} // namespace
} // namespace tallowick
