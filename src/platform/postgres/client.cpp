/*
 * Turns SQL statements into commands for the link, and their replies into rows, counts or
 * exceptions. An awaited call submits its command, waits for the reply's event and unwraps the
 * outcome; the checks on the number of rows are layered on top. A transaction is a series of
 * commands on the same client, which its destructor ends with a rollback unless a commit was
 * answered.
 */
#include "platform/postgres/client.hpp"

namespace tallowick::postgres {
namespace {

std::optional<Row> only_row(Rows rows) {
    if (rows.size() > 1) {
        throw Error("the query gave more than one row");
    }
    return rows.empty() ? std::nullopt : std::optional(std::move(rows.front()));
}

} // namespace

// The outcome is moved out of the reply, so the rows can be had only once.
Async<Rows> Pending::rows() {
    co_await reply_->ready.wait();
    co_return unwrap(std::move(reply_->outcome)).rows;
}

Async<std::optional<Row>> Pending::optional_row() {
    co_return only_row(co_await rows());
}

Client::~Client() {
    // A client that was moved from has no link, so only the one that holds it now deserts it.
    if (link_) {
        desert(*link_);
    }
}

std::shared_ptr<Reply> Client::submit(Command command) {
    return postgres::submit(link_, std::move(command));
}

Async<Outcome> Client::run(Command command) {
    const std::shared_ptr<Reply> reply = submit(std::move(command));
    co_await reply->ready.wait();
    co_return unwrap(std::move(reply->outcome));
}

Async<Rows> Client::all_rows(Statement statement) {
    co_return (co_await run(std::move(statement))).rows;
}

Async<std::optional<Row>> Client::at_most_one_row(Statement statement) {
    co_return only_row(co_await all_rows(std::move(statement)));
}

Async<Row> Client::one_row(Statement statement) {
    std::optional<Row> row = co_await at_most_one_row(std::move(statement));
    if (!row) {
        throw Error("the query gave no row");
    }
    co_return *std::move(row);
}

Async<std::uint64_t> Client::affected_rows(Statement statement) {
    co_return (co_await run(std::move(statement))).affected_rows;
}

Async<> Client::batch(std::string sql) {
    co_await run(Batch{std::move(sql)});
}

Async<Transaction> Client::begin() {
    // Made first: a caller that is cancelled while BEGIN is on its way must still roll back.
    Transaction transaction(*this);
    co_await batch("BEGIN");
    co_return transaction;
}

Transaction::~Transaction() {
    if (client_) {
        submit_cleanup(client_->link_, Batch{"ROLLBACK"});
    }
}

Async<> Transaction::commit() {
    const Outcome outcome = co_await client_->run(Batch{"COMMIT"});
    // When `run` throws, this is not reached and the destructor still queues a ROLLBACK. Once
    // COMMIT is answered, the transaction is over under either tag.
    client_ = nullptr;
    // The server reports no error for the commit of a failed transaction, only another tag.
    if (outcome.tag != "COMMIT") {
        throw Error("the transaction was rolled back");
    }
}

} // namespace tallowick::postgres
