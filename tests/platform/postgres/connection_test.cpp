#include "platform/base/scope_exit.hpp"
#include "platform/postgres/driven.hpp"
#include "support/async_test.hpp"

#include <csignal>
#include <thread>

// The connection's error paths: how it ends, and what its callers hear then.
namespace tallowick::postgres {
namespace {

using testing::HasSubstr;

/// The failure of `work`, which is expected to fail.
template <class T>
Async<Error> failure_of(Async<T> work) {
    const Result<T> result = co_await attempt(std::move(work));
    co_return result ? Error("it did not fail") : result.error();
}

/// The message and code of an error and of each of its causes, as "message (code): cause (code)".
std::string told(const Error& error) {
    std::string text;
    for (const Error* each = &error; each; each = each->cause()) {
        text += fmt::format("{}{} ({})", text.empty() ? "" : ": ", each->message(), each->code());
    }
    return text;
}

Async<std::int64_t> backend_of(Client& db) {
    co_return (co_await db.query_one("SELECT pg_backend_pid()")).integer(0);
}

/// Waits until the server's session `backend` is in the state that `condition` asks of pg_stat_activity.
Async<> until_session(Client& observer, std::int64_t backend, Sql condition) {
    while (!co_await observer.query_optional(condition, backend)) {
        co_await sleep_for(2ms);
    }
}

constexpr Sql sleeping = "SELECT 1 FROM pg_stat_activity WHERE pid=$1 AND wait_event='PgSleep'";
constexpr Sql idle = "SELECT 1 FROM pg_stat_activity WHERE pid=$1 AND state='idle'";

/// Has the server end the session `backend`, as an administrator would.
Async<> terminate(Client& observer, std::int64_t backend) {
    co_await observer.query_one("SELECT pg_terminate_backend($1)", backend);
}

constexpr const char* terminated = "terminating connection due to administrator command (57P01)";

/// A client whose statement is still running, and will be when its runtime ends.
Async<Client> busy_client(const PostgresCluster& cluster) {
    Driven opened = co_await open(cluster);
    opened.client.send("SELECT pg_sleep(600)");
    co_await sleep_for(50ms);
    co_return std::move(opened.client);
}

// The turn that ends with the runtime leaves no socket behind on a loop that is gone.
TEST(Connection, OutlivesTheRuntimeThatItWasBusyOn) {
    const PostgresCluster cluster;
    std::optional<Client> db = Runtime(1).block_on(busy_client(cluster));
    Runtime(1).block_on([](Client& client) -> Async<> {
        EXPECT_EQ(told(co_await failure_of(client.query("SELECT 1"))),
                  "connection closed (08003): the connection was abandoned in the middle of a statement ()");
    }(*db));
    db.reset();
}

ASYNC_TEST(Connection, EndsQuietlyWithItsClientAndFailsWithItsServer) {
    std::optional<PostgresCluster> cluster(std::in_place);
    const TaskHandle deserted = (co_await open(*cluster)).driver;
    EXPECT_EQ(co_await message_of(deserted.join()), "ok");

    auto [idle, idle_driver] = co_await open(*cluster);
    auto [busy, busy_driver] = co_await open(*cluster);
    const TaskHandle running = spawn(busy.batch("SELECT pg_sleep(600)"));
    const TaskHandle queued = spawn(busy.batch("SELECT 1"));
    co_await sleep_for(10ms);
    const std::string url = cluster->url();
    cluster.reset();

    // A server that stops at once says so in a warning.
    const std::string stopped = "terminating connection due to immediate shutdown command (57P01)";
    EXPECT_EQ(told(co_await failure_of(idle_driver.join())), stopped);
    EXPECT_EQ(told(co_await failure_of(busy_driver.join())), stopped);
    EXPECT_EQ(told(co_await failure_of(running.join())), "connection lost before the answer came (08006): " + stopped);
    EXPECT_EQ(told(co_await failure_of(queued.join())), "connection closed (08003): " + stopped);
    EXPECT_EQ(told(co_await failure_of(idle.query("SELECT 1"))), "connection closed (08003): " + stopped);
    EXPECT_THAT(co_await message_of(connect(url)), HasSubstr("No such file or directory"));
}

Async<bool> in_transaction(Client& db) {
    co_return (co_await db.query_one("SELECT pg_current_xact_id_if_assigned() IS NOT NULL")).boolean(0);
}

/// Drops the transaction on a thread that belongs to no runtime.
void drop_elsewhere(std::optional<Transaction>& transaction) {
    std::thread([&transaction] { transaction.reset(); }).join();
}

// Its rollback waits, and goes first in the next turn: the driver's once it starts, or a task's.
ASYNC_TEST(Transaction, RollsBackFirstWhenDroppedWhereNothingCanServeItAtOnce) {
    const PostgresCluster cluster;
    auto [observer, observer_driver] = co_await open(cluster);
    auto [db, connection] = co_await connect(cluster.url());
    co_await db.batch("CREATE TABLE t(n int)");
    const std::int64_t backend = co_await backend_of(db);
    std::optional<Transaction> dropped;

    // The driver has not started yet.
    dropped.emplace(co_await db.begin());
    co_await db.execute("INSERT INTO t VALUES(1)");
    drop_elsewhere(dropped);
    const TaskHandle driver = spawn(drive(std::move(connection)), Placement::any_thread);
    EXPECT_EQ(co_await message_of(with_deadline(10s, until_session(observer, backend, idle))), "ok");

    // The driver has ended.
    driver.abort();
    EXPECT_EQ(co_await message_of(driver.join()), "task was cancelled");
    dropped.emplace(co_await db.begin());
    co_await db.execute("INSERT INTO t VALUES(2)");
    drop_elsewhere(dropped);
    EXPECT_FALSE(co_await in_transaction(db));
    EXPECT_EQ((co_await observer.query_one("SELECT count(*) FROM t")).integer(0), 0);
}

// The first statement was committed at its own sync point before the server ended the session during the second.
ASYNC_TEST(Connection, AnswersEachStatementSentTogetherWhateverComesAfterIt) {
    const PostgresCluster cluster;
    auto [observer, observer_driver] = co_await open(cluster);
    auto [db, driver] = co_await open(cluster);
    co_await db.batch("CREATE TABLE t(n int)");
    constexpr Sql insert_after = "INSERT INTO t SELECT $1::int FROM pg_sleep($2::float8)";
    // From now on the server knows the statement, so the next two go out together.
    EXPECT_EQ(co_await db.execute(insert_after, 0, 0), 1);
    const std::int64_t backend = co_await backend_of(db);

    Pending committed = db.send(insert_after, 1, 0);
    Pending cut = db.send(insert_after, 2, 600);
    co_await with_deadline(10s, until_session(observer, backend, sleeping));
    co_await terminate(observer, backend);

    EXPECT_EQ(co_await message_of(committed.rows()), "ok");
    EXPECT_EQ(co_await sqlstate_of(cut.rows()), connection_failure);
    EXPECT_EQ((co_await observer.query_one("SELECT string_agg(n::text, ',' ORDER BY n) FROM t")).text(0), "0,1");
}

// Each hears whether its statement may have run; all hear why the connection went.
ASYNC_TEST(Connection, TellsEveryCallerWhyItWasLost) {
    const PostgresCluster cluster;
    auto [observer, observer_driver] = co_await open(cluster);
    auto [busy, busy_driver] = co_await open(cluster);
    const std::int64_t busy_backend = co_await backend_of(busy);

    Pending running = busy.send("SELECT pg_sleep(600)");
    Pending waiting = busy.send("SELECT 1");
    std::optional<Pending> from_outside;
    std::thread([&] { from_outside.emplace(busy.send("SELECT 2")); }).join();
    co_await with_deadline(10s, until_session(observer, busy_backend, sleeping));
    co_await terminate(observer, busy_backend);

    const std::string lost = fmt::format("connection lost before the answer came (08006): {}", terminated);
    const std::string unsent = fmt::format("connection closed (08003): {}", terminated);
    EXPECT_EQ(told(co_await failure_of(running.rows())), lost);
    EXPECT_EQ(told(co_await failure_of(waiting.rows())), unsent);
    EXPECT_EQ(told(co_await failure_of(from_outside->rows())), unsent);
    EXPECT_EQ(told(co_await failure_of(busy_driver.join())), terminated);
    EXPECT_EQ(told(co_await failure_of(busy.query("SELECT 3"))), unsent);

    // The server says why before it hangs up on a connection that nobody uses, too.
    auto [idle, idle_driver] = co_await open(cluster);
    co_await terminate(observer, co_await backend_of(idle));
    EXPECT_EQ(told(co_await failure_of(idle_driver.join())), terminated);
    EXPECT_EQ(told(co_await failure_of(idle.query("SELECT 1"))), unsent);

    // A server process that dies says nothing, and then libpq tells what it saw.
    auto [orphan, orphan_driver] = co_await open(cluster);
    ::kill(static_cast<pid_t>(co_await backend_of(orphan)), SIGKILL);
    EXPECT_THAT(told(co_await failure_of(orphan_driver.join())),
                HasSubstr("server closed the connection unexpectedly"));
    EXPECT_THAT(told(co_await failure_of(orphan.query("SELECT 1"))),
                testing::StartsWith("connection closed (08003): server closed the connection unexpectedly"));
}

/// A task that its runtime's end cancels in the middle of a transaction, and that sends a statement on its way out.
Async<> cancelled_in_transaction(Client& db, std::optional<Pending>& sent_on_the_way_out) {
    const Transaction transaction = co_await db.begin();
    co_await db.execute("INSERT INTO t VALUES(1)");
    const ScopeExit send([&] { sent_on_the_way_out.emplace(db.send("INSERT INTO t VALUES(2)")); });
    co_await sleep_forever();
}

Async<Client> client_with_table(const PostgresCluster& cluster) {
    auto [client, connection] = co_await connect(cluster.url());
    co_await client.batch("CREATE TABLE t(n int)");
    co_return std::move(client);
}

// The statement fails on its own, the transaction's rollback waits for the next turn, and the connection stays sound.
TEST(Connection, StaysSoundWhenARuntimeThatIsEndingSendsOnIt) {
    const PostgresCluster cluster;
    std::optional<Client> db;
    std::optional<Pending> sent;
    {
        Runtime ending(1);
        db.emplace(ending.block_on(client_with_table(cluster)));
        ending.start(cancelled_in_transaction(*db, sent));
        ending.block_on(sleep_for(50ms));
    }
    Runtime(1).block_on([](Client& client, Pending& refused) -> Async<> {
        EXPECT_EQ(co_await message_of(refused.rows()), "no task drives the connection");
        EXPECT_FALSE(co_await in_transaction(client));
        EXPECT_EQ((co_await client.query_one("SELECT count(*) FROM t")).integer(0), 0);
    }(*db, *sent));
}

} // namespace
} // namespace tallowick::postgres
