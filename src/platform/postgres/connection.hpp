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
/// runtime.
class Connection {
public:
    Connection(Connection&&) noexcept;
    ~Connection();

    /// Returns when the client is gone and its statements are served. Throws as soon as the connection is lost, even
    /// while it is idle; from then on every statement fails.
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
