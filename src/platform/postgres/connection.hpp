#pragma once

#include "platform/postgres/client.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tallowick::postgres {

/// The hosts that a connection string names, as a URL or as key=value pairs. Fails when it does not parse.
Result<std::vector<std::string>> hosts_of(const std::string& connection_string);

struct Connected;

/// The socket to the server. The tasks that use its `Client` serve the statements themselves, in turns, each on its
/// own thread, so that no statement waits for another thread to wake. The driver serves those sent from outside the
/// runtime, and reads why the server hung up on an idle connection.
///
/// When the connection is lost, each caller hears what became of its own statement:
/// - one whose answer had come in whole keeps it, even when the statements sent with it are lost: each is answered at
///   its own sync point, which is also where the server commits one that runs in no transaction;
/// - one whose answer had not come in whole fails with "connection lost before the answer came", SQLSTATE
///   `connection_failure`: it may or may not have taken effect, as a COMMIT may have;
/// - one that was still waiting, or is sent later, fails with "connection closed", `connection_does_not_exist`: the
///   server never had it.
///
/// Each of those errors has the cause as its `cause()`: the server's own word when it said one before it went, such as
/// "terminating connection due to administrator command" with its SQLSTATE 57P01, or else libpq's or the socket's,
/// such as "server closed the connection unexpectedly".
class Connection {
public:
    Connection(Connection&&) noexcept;
    ~Connection();

    /// Returns when the client is gone and its statements are served. Throws that cause as soon as the connection is
    /// lost, even while it is idle; from then on every statement fails.
    Async<> drive();

private:
    friend Async<Connected> connect(std::string connection_string);
    explicit Connection(std::shared_ptr<Link> link);

    std::shared_ptr<Link> link_;
};

struct Connected {
    Client client;
    Connection connection;
};

/// Connects with the options of the string. Texts are exchanged as UTF-8 whatever the database's encoding.
Async<Connected> connect(std::string connection_string);

} // namespace tallowick::postgres
