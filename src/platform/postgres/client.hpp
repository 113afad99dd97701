#pragma once

#include "platform/postgres/request.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace tallowick::postgres {

/// The SQLSTATE of a row that a unique index refuses.
inline constexpr std::string_view unique_violation = "23505";

// What became of a statement when the connection was lost, as `Connection` tells.
/// The statement never reached the server.
inline constexpr std::string_view connection_does_not_exist = "08003";
/// Its answer had not come in whole: it may or may not have taken effect.
inline constexpr std::string_view connection_failure = "08006";

class Transaction;

/// A statement that has been sent and not yet awaited. Statements are served in the order in which they are sent, so
/// those sent before the first is awaited are served in one turn, and wake their caller about once.
class Pending {
public:
    Async<Rows> rows();
    /// Fails when there is more than one row.
    Async<std::optional<Row>> optional_row();

private:
    friend class Client;
    explicit Pending(std::shared_ptr<Reply> reply) : reply_(std::move(reply)) {}

    std::shared_ptr<Reply> reply_;
};

/// Runs statements on a `Connection`, in the order in which they are asked for, from any thread. A statement from a
/// runtime's thread is served on that thread, and one from any other thread, or from a runtime that is shutting down,
/// on the thread that drives the connection; while nothing drives it, the latter fails at once with "no task drives the
/// connection", unless statements sent before it are still being served. Each is prepared when it is first used. A
/// statement that the server refuses throws an `Error` whose `code()` is the SQLSTATE; what a caller hears when the
/// connection is lost is told at `Connection`.
///
/// A cancelled caller returns at once while its statement runs to the end, so the connection is never left midway.
class Client {
public:
    explicit Client(std::shared_ptr<Link> link) : link_(std::move(link)) {}
    Client(Client&&) = default;
    Client& operator=(Client&&) = delete;
    ~Client();

    Async<Rows> query(Sql sql, const auto&... parameters) { return all_rows({sql, {Parameter(parameters)...}}); }

    /// Fails when there is more than one row.
    Async<std::optional<Row>> query_optional(Sql sql, const auto&... parameters) {
        return at_most_one_row({sql, {Parameter(parameters)...}});
    }

    /// Fails unless there is exactly one row.
    Async<Row> query_one(Sql sql, const auto&... parameters) { return one_row({sql, {Parameter(parameters)...}}); }

    /// Gives the number of rows that the statement inserted, changed or deleted.
    Async<std::uint64_t> execute(Sql sql, const auto&... parameters) {
        return affected_rows({sql, {Parameter(parameters)...}});
    }

    /// Sends the statement at once, for the caller to await later. It runs even if nobody does.
    Pending send(Sql sql, const auto&... parameters) {
        return Pending(submit(Statement{sql, {Parameter(parameters)...}}));
    }

    /// Runs several statements without parameters. The text must be the program's own.
    Async<> batch(std::string sql);

    /// Every statement from now on belongs to the transaction, so the caller must have the client to itself until
    /// the `Transaction` is gone.
    Async<Transaction> begin();

private:
    friend Transaction;

    std::shared_ptr<Reply> submit(Command command);
    Async<Outcome> run(Command command);

    Async<Rows> all_rows(Statement statement);
    Async<std::optional<Row>> at_most_one_row(Statement statement);
    Async<Row> one_row(Statement statement);
    Async<std::uint64_t> affected_rows(Statement statement);

    std::shared_ptr<Link> link_;
};

/// Rolls back when it is destroyed without a commit. The rollback comes before any later statement of the client, on
/// whatever thread it is destroyed: when no thread can serve it at once, it waits for the next turn.
class [[nodiscard]] Transaction {
public:
    Transaction(Transaction&& other) noexcept : client_(std::exchange(other.client_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    /// Fails when a statement of the transaction has failed.
    Async<> commit();

private:
    friend Client;
    explicit Transaction(Client& client) : client_(&client) {}

    Client* client_;
};

} // namespace tallowick::postgres
