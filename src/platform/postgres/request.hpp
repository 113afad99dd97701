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

    ~Request() { reply->ready.set(); }
};

/// The connection and the statements that wait for it, shared by the `Client` and the `Connection`.
class Link;

/// Queues the command behind those sent before it. Its caller hears the outcome through the reply, or "connection
/// closed" once the connection is lost or the client gone.
std::shared_ptr<Reply> submit(const std::shared_ptr<Link>& link, Command command);

/// Says that the client is gone: what it sent is still served, and then the connection ends.
void desert(Link& link);

} // namespace tallowick::postgres
