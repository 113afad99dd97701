#pragma once

#include "platform/postgres/rows.hpp"
#include "platform/postgres/statement.hpp"
#include "platform/runtime/event.hpp"

#include <memory>
#include <string>
#include <variant>
#include <vector>

// What passes between a `Client` and the task that drives its `Connection`.
namespace tallowick::postgres {

struct Statement {
    Sql sql;
    std::vector<Parameter> parameters;
};

/// Any number of statements without parameters.
struct Batch {
    std::string sql;
};

using Command = std::variant<Statement, Batch>;

struct Outcome {
    Rows rows;
    /// The server's word for what it did, such as "COMMIT".
    std::string tag;
    std::uint64_t affected_rows = 0;
};

struct Reply {
    Result<Outcome> outcome = fail("connection closed");
    Event ready;
};

/// The caller is woken when its request is destroyed, served or not, so that nobody waits on a lost connection.
struct Request {
    Command command;
    std::shared_ptr<Reply> reply;
    /// Nobody awaits it, and skipping it would leave the session wrong: the rollback of a dropped transaction.
    bool is_cleanup = false;

    ~Request() { reply->ready.set(); }
};

/// The connection and the statements that wait for it, shared by the `Client` and the `Connection`.
class Link;

/// Queues the command behind those sent before it. Its caller hears the outcome through the reply: "no task drives the
/// connection" when no thread can serve it, and once the connection is lost, what `Connection` tells.
std::shared_ptr<Reply> submit(const std::shared_ptr<Link>& link, Command command);

/// The same for a cleanup, which nobody awaits. Where no thread can serve it now, it waits for the next turn instead of
/// failing, and so still comes before whatever is sent after it.
void submit_cleanup(const std::shared_ptr<Link>& link, Command command);

/// Says that the client is gone: what it sent is still served, and then the connection ends.
void desert(Link& link);

} // namespace tallowick::postgres
