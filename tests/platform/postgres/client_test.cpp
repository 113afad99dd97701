/*
 * Runs the PostgreSQL client against a cluster that each asynchronous test sets up for itself; the
 * parsing of connection strings needs none. A client sends statements and a driver task carries
 * them over the connection, so many can be under way at once and be awaited later. The tests
 * follow values there and back, the order of statements sent ahead, large traffic in both
 * directions, use from a foreign thread, and transactions that are dropped at arbitrary moments.
 */
#include "platform/postgres/driven.hpp"
#include "platform/runtime/lock.hpp"
#include "platform/runtime/task_group.hpp"
#include "support/async_test.hpp"

#include <thread>

namespace tallowick::postgres {
namespace {

using namespace std::string_literals;
using testing::ElementsAre;
using testing::HasSubstr;

TEST(ConnectionString, ListsItsHosts) {
    EXPECT_THAT(unwrap(hosts_of("host=/run/a,example.org user=x")), ElementsAre("/run/a", "example.org"));
    EXPECT_THAT(unwrap(hosts_of("postgresql://x@%2Frun%2Fa/db")), ElementsAre("/run/a"));
    EXPECT_THAT(unwrap(hosts_of("postgres:///db?host=/run/a")), ElementsAre("/run/a"));
    // An address given as hostaddr is not listed as a host.
    EXPECT_THAT(unwrap(hosts_of("hostaddr=127.0.0.1")), ElementsAre());
    // Each of these fails to parse and contains a password. The message may speak of the URL but
    // must not repeat the secret.
    for (const char* malformed : {"postgres://x:secret%@/db", "pg://x:secret@/db", "password=my secret"}) {
        EXPECT_THAT(message_of(hosts_of(malformed)), testing::AllOf(HasSubstr("URL"), Not(HasSubstr("secret"))));
    }
}

ASYNC_TEST(Client, CarriesValuesWholeAndPreparesEachStatementOnce) {
    const PostgresCluster cluster;
    auto [db, driver] = co_await open(cluster);
    co_await db.batch("CREATE TABLE t(name text, n bigint UNIQUE, flag boolean, raw bytea)");

    constexpr Sql insert = "INSERT INTO t VALUES($1, $2, $3, $4)";
    // Far more than a socket's buffer, in both directions.
    const std::string large(4'000'000, 'x');
    // The quote and the NUL byte would end a literal or a C string early; as parameters they must
    // arrive as plain data. The s suffix keeps the NUL in the two-byte value.
    EXPECT_EQ(co_await db.execute(insert, "zoë'); --", INT64_MIN, true, "\0\xff"s), 1);
    // An empty optional becomes NULL, while an optional that holds an empty text stays an empty
    // value. NULL sorts last in ascending order, so this is row 1 below.
    EXPECT_EQ(co_await db.execute(insert, large, std::optional<int>(), false, std::optional(""s)), 1);

    const Rows rows = co_await db.query("SELECT name, n, flag, encode(raw, 'hex') FROM t ORDER BY n");
    EXPECT_EQ(rows.at(0).text(0), "zoë'); --");
    EXPECT_EQ(rows.at(0).integer(1), INT64_MIN);
    EXPECT_TRUE(rows.at(0).boolean(2));
    EXPECT_EQ(rows.at(0).text(3), "00ff");
    EXPECT_TRUE(rows.at(1).text(0) == large);
    EXPECT_EQ(rows.at(1).optional_integer(1), std::nullopt);
    EXPECT_EQ(rows.at(1).optional_text(3), "");
    EXPECT_THROW(rows.at(1).integer(1), Error);
    EXPECT_THROW(rows.at(0).integer(0), Error);

    // Characters that have a meaning in an array literal, an empty element and the word NULL. An
    // unquoted NULL would become a null element, which array_to_string leaves out of the joined
    // text.
    const std::vector<std::string> list{R"(a","b\)", "", "NULL", std::string(300, '}')};
    const Row joined = co_await db.query_one("SELECT array_to_string($1::text[], '|')", list);
    EXPECT_EQ(joined.text(0), R"(a","b\||NULL|)" + list.back());

    // Cut at its NUL, this name would equal the one in the first row and the query would succeed.
    // The error shows that the whole text was sent.
    EXPECT_EQ(co_await sqlstate_of(db.query("SELECT 1 FROM t WHERE name = $1", "zoë'); --\0more"s)), "22021");
    EXPECT_EQ(co_await sqlstate_of(db.execute(insert, "", INT64_MIN, true, "")), unique_violation);
    EXPECT_EQ(co_await sqlstate_of(db.query("SELECT * FROM missing")), "42P01");
    EXPECT_EQ(co_await message_of(db.query_optional("SELECT 1 FROM t")), "the query gave more than one row");
    EXPECT_EQ(co_await message_of(db.query_one("SELECT 1 WHERE false")), "the query gave no row");

    const Row prepared = co_await db.query_one(
        "SELECT generic_plans + custom_plans FROM pg_prepared_statements WHERE statement = $1", insert.text());
    // Three executions of the insert, counting the one refused as a duplicate, on one prepared
    // statement. Had it been prepared twice, query_one would have failed on two rows.
    EXPECT_EQ(prepared.integer(0), 3);
}

ASYNC_TEST(Client, RunsStatementsSentAheadInTheirOrderWhetherOrNotTheyAreAwaited) {
    const PostgresCluster cluster;
    auto [db, driver] = co_await open(cluster);
    co_await db.batch("CREATE TABLE t(n bigint UNIQUE)");

    // The second round's statements are prepared already, and go out together.
    for (const std::int64_t round : {1, 2}) {
        Pending first = db.send("INSERT INTO t VALUES($1) RETURNING n", 2 * round);
        Pending refused = db.send("INSERT INTO t VALUES($1) RETURNING n", 2 * round);
        Pending counted = db.send("SELECT count(*) FROM t");
        // The result is dropped at once, yet the statement still runs, as the count at the end of
        // the round shows.
        db.send("INSERT INTO t VALUES($1)", 2 * round + 1);

        // Awaited in another order, each still gives what it found when its turn came.
        EXPECT_EQ((co_await counted.optional_row())->integer(0), 2 * round - 1);
        EXPECT_EQ(co_await sqlstate_of(refused.rows()), unique_violation);
        EXPECT_EQ((co_await first.rows()).at(0).integer(0), 2 * round);
        EXPECT_EQ((co_await db.query_one("SELECT count(*) FROM t")).integer(0), 2 * round);
    }
}

/// Each of `callers` sends a text of `size` bytes to be echoed, all before any is answered.
Async<std::string> echo_together(const PostgresCluster& cluster, std::size_t callers, std::size_t size) {
    auto [db, driver] = co_await open(cluster);
    constexpr Sql echo = "SELECT $1::text";
    // Prepares the statement first, so that the large ones can go out together.
    co_await db.query_one(echo, "");

    std::vector<std::string> texts;
    std::vector<Pending> echoes;
    for (std::size_t caller = 0; caller < callers; ++caller) {
        // Each caller has its own letter, so an answer handed to the wrong one is noticed.
        texts.emplace_back(size, static_cast<char>('a' + caller));
        echoes.push_back(db.send(echo, texts.back()));
    }
    for (std::size_t caller = 0; caller < callers; ++caller) {
        // The deadline turns a deadlock into a failure: a client that wrote everything before
        // reading could wait for the server while the server waits for it.
        const std::optional<Row> row = co_await with_deadline(10s, echoes[caller].optional_row());
        if (!row || row->text(0) != texts[caller]) {
            co_return fmt::format("caller {} got another text", caller);
        }
    }
    co_return "ok";
}

// The answers to the first statements fill the socket long before the last ones have gone out.
ASYNC_TEST(Client, AnswersLargeStatementsSentTogether) {
    const PostgresCluster cluster;
    for (const std::size_t callers : {2, 4, 16}) {
        for (const std::size_t size : {100'000, 300'000, 1'000'000}) {
            EXPECT_EQ(co_await message_of(echo_together(cluster, callers, size)), "ok")
                << callers << " callers of " << size << " bytes";
        }
    }
}

// A transaction may end, and a statement be sent, on a thread that belongs to no runtime.
ASYNC_TEST(Client, ServesWhatAThreadOutsideTheRuntimeSends) {
    const PostgresCluster cluster;
    auto [db, connection] = co_await connect(cluster.url());
    // On this thread, the driver has started by the time that the first statement is answered.
    const TaskHandle driver = spawn(drive(std::move(connection)));
    co_await db.batch("CREATE TABLE t(n int)");
    std::optional<Transaction> abandoned;
    abandoned.emplace(co_await db.begin());
    co_await db.execute("INSERT INTO t VALUES(1)");

    std::thread([&] {
        // Ending the transaction rolls back the 1, and the insert after it must run outside the
        // transaction. In the other order the 2 would be lost with the rollback.
        abandoned.reset();
        db.send("INSERT INTO t VALUES($1)", 2);
    }).join();
    const Rows rows = co_await with_deadline(10s, db.query("SELECT n FROM t"));
    EXPECT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.at(0).integer(0), 2);
}

Async<> insert_pair(Mutex<Client>& shared) {
    // The lock is declared before the transaction and so released after it. When the task is
    // dropped half way, the rollback is thus asked for before another writer gets the client.
    const auto db = co_await shared.lock();
    Transaction transaction = co_await db->begin();
    co_await db->execute("INSERT INTO t VALUES(1)");
    co_await db->execute("INSERT INTO t VALUES(-1)");
    co_await transaction.commit();
}

Async<int> insert_impatiently(Mutex<Client>& shared) {
    int committed = 0;
    for (int round = 0; round < 200; ++round) {
        // The deadline grows from 0 to 199 * 199 microseconds, about 40 ms, so that it strikes at
        // many different points of the transaction.
        const std::string outcome = co_await message_of(with_deadline(round * round * 1us, insert_pair(shared)));
        EXPECT_THAT(outcome, testing::AnyOf("ok", "deadline has elapsed"));
        committed += outcome == "ok" ? 1 : 0;
    }
    co_return committed;
}

ASYNC_TEST(Transaction, IsWholeOrAbsentWheneverItIsAbandoned) {
    const PostgresCluster cluster;
    auto [client, driver] = co_await open(cluster);
    co_await client.batch("CREATE TABLE t(n int)");
    {
        Transaction failed = co_await client.begin();
        // Had this 5 survived the failed transaction, the sum at the end would not be zero.
        co_await client.execute("INSERT INTO t VALUES(5)");
        EXPECT_EQ(co_await sqlstate_of(client.query("SELECT 1 / 0")), "22012");
        EXPECT_EQ(co_await message_of(failed.commit()), "the transaction was rolled back");
    }

    Mutex<Client> shared(std::move(client));
    TaskGroup<int> writers;
    for (int i = 0; i < 3; ++i) {
        writers.spawn(insert_impatiently(shared));
    }
    int committed = 0;
    while (const auto count = co_await writers.next()) {
        committed += *count;
    }
    // One more pair shows that the client still works after all the abandoned attempts.
    co_await insert_pair(shared);

    auto [observer, observer_driver] = co_await open(cluster);
    const Row totals = co_await observer.query_one("SELECT sum(n), count(*) FROM t");
    EXPECT_EQ(totals.integer(0), 0);
    // Each whole pair adds zero to the sum and two to the count. The count may be higher than the
    // writers know, since a commit can succeed on the server although the deadline ended the wait
    // for it.
    EXPECT_GE(totals.integer(1), 2 * (committed + 1));
}

} // namespace
} // namespace tallowick::postgres
