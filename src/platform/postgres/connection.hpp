#pragma once

#include "platform/postgres/client.hpp"

#include <memory>
#include <string>
#include <vector>

namespace tallowick::postgres {

/// The hosts that a connection string names, as a URL or as key=value pairs. Fails when it does not parse.
Result<std::vector<std::string>> hosts_of(const std::string& connection_string);

struct Connected;

/// The socket to the server. One task drives it, and every other task reaches it through its `Client`.
class Connection {
public:
    Connection(Connection&&) noexcept;
    ~Connection();

    /// Serves the client's statements and returns when the client is gone. Throws as soon as the connection is lost,
    /// even while it is idle; from then on every statement fails.
    Async<> drive();

private:
    friend Async<Connected> connect(std::string connection_string);
    class Driver;
    explicit Connection(std::unique_ptr<Driver> driver);

    std::unique_ptr<Driver> driver_;
};

struct Connected {
    Client client;
    Connection connection;
};

/// Connects with the options of the string. Texts are exchanged as UTF-8 whatever the database's encoding.
Async<Connected> connect(std::string connection_string);

} // namespace tallowick::postgres
