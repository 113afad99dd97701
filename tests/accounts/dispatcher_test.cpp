#include "accounts/dispatcher.hpp"
#include "platform/crypto/secret.hpp"
#include "support/async_test.hpp"
#include "support/postgres_cluster.hpp"

namespace tallowick {
namespace {

constexpr auto password = "a long enough password";

/// A store with its root user signed in.
struct Hub {
    AccountsState state;
    http::Headers bearer;

    Async<json::Value> act(Action action) const { return account_dispatcher(state, bearer, std::move(action)); }

    Async<std::int64_t> count(postgres::Sql sql) const {
        const auto db = co_await state.store->lock();
        co_return (co_await db->query_one(sql)).integer(0);
    }
};

Async<Hub> set_up(std::string url) {
    Hub hub{.state = co_await assemble_state(co_await open_store(std::move(url)), {})};
    hub.state.setup_digest = sha256("code");
    const json::Value answer = co_await hub.act(
        {.action = "setup", .username = "root@example.org", .password = password, .device = "PC", .code = "code"});
    hub.bearer.add("authorization", "Bearer " + answer.at("token").get<std::string>());
    co_return hub;
}

/// The cluster outlives the runtime, since the loss of an open store ends the process.
void with_hub(Async<> (*test)(Hub)) {
    const PostgresCluster cluster;
    Runtime runtime(4);
    runtime.block_on(test(runtime.block_on(set_up(cluster.url()))));
}

Async<> abandon_at_every_moment(Hub hub) {
    // Each request gets a little more time than the one before, until many have had enough.
    int finished = 0;
    Duration limit = 1us;
    for (int round = 0; finished < 30; ++round, limit += limit / 50) {
        const Action create{.action = "createRoom", .name = std::to_string(round), .kind = "private"};
        const std::string outcome = co_await message_of(with_deadline(limit, hub.act(create)));
        EXPECT_THAT(outcome, testing::AnyOf("ok", "deadline has elapsed"));
        finished += outcome == "ok" ? 1 : 0;

        // A transaction that was left open would still hold its locks.
        EXPECT_EQ(co_await hub.count("SELECT count(*) FROM pg_locks WHERE mode='RowExclusiveLock' "
                                     "AND pid=pg_backend_pid()"),
                  0);
    }
    const std::int64_t rooms = co_await hub.count("SELECT count(*) FROM tw_rooms WHERE kind='private'");
    EXPECT_GE(rooms, finished);
    EXPECT_EQ(co_await hub.count("SELECT count(*) FROM tw_audit WHERE event='createRoom'"), rooms);
}

TEST(Dispatcher, LeavesAnAbandonedActionWholeOrNotAtAll) {
    with_hub(abandon_at_every_moment);
}

Async<> expect_outcome(Async<json::Value> request, std::string outcome) {
    EXPECT_EQ(co_await message_of(std::move(request)), outcome);
}

Async<> run_in_turn(Store& store, std::string sql) {
    const auto db = co_await store.lock();
    co_await db->batch(std::move(sql));
}

/// The lock is fair, so `sql` runs between the action's first hold of it and its next, where the hashing is.
Async<> interrupt_hashing(const Hub& hub, Action action, std::string sql, std::string outcome) {
    co_await run_both(expect_outcome(hub.act(std::move(action)), std::move(outcome)),
                      run_in_turn(*hub.state.store, std::move(sql)));
}

Async<> withdraw_rights_while_hashing(Hub hub) {
    const Action create{.action = "createUser", .username = "ada@example.org", .password = password, .role = "user"};
    const Action login{.action = "login", .username = "root@example.org", .password = password, .device = "PC"};
    co_await interrupt_hashing(hub, create, "UPDATE tw_sessions SET revoked_at=now()", "expired");
    co_await interrupt_hashing(hub, login, "UPDATE tw_users SET password_hash='another'", "invalidLogin");
    EXPECT_EQ(co_await hub.count("SELECT count(*) FROM tw_audit"), 1);
}

TEST(Dispatcher, NoticesARightThatIsWithdrawnWhileItHashes) {
    with_hub(withdraw_rights_while_hashing);
}

} // namespace
} // namespace tallowick
