#pragma once

#include "platform/runtime/stream.hpp"
#include "platform/runtime/task.hpp"

#include <memory>
#include <string>

namespace tallowick::mqtt {

class ClientConnection;

struct ClientOptions {
    /// A ping goes out this often; a broker that stays silent from one ping to the next counts as lost.
    Duration keep_alive = 10s;
    /// Publications that may be unacknowledged at once.
    std::size_t most_in_flight = 100;
    /// Publications that may wait behind those.
    std::size_t most_queued = 128;
};

struct Message {
    std::string topic;
    std::string payload;
    bool retained = false;
};

/// Publishes on a client's connection. It may be copied to any task on any thread, and may outlive the client.
class Publisher {
public:
    /// Queues a publication at QoS 1, not retained, and waits only while the queue is full.
    /// Fails once the connection has ended.
    Async<> publish(std::string topic, std::string payload) const;

private:
    friend class Client;
    explicit Publisher(std::shared_ptr<ClientConnection> connection) : connection_(std::move(connection)) {}

    std::shared_ptr<ClientConnection> connection_;
};

/// A clean session under a random identifier, with one subscription at QoS 1.
///
/// A task of its own sends, acknowledges and pings, whether or not anyone is receiving. Destroying the client closes
/// the connection at once, and drops what is still queued.
class Client {
public:
    /// Returns once the broker has granted the subscription. Sets no time limit of its own.
    static Async<Client> connect(std::unique_ptr<Stream> stream, std::string filter, ClientOptions options = {});

    Client(Client&&) noexcept = default;
    Client& operator=(Client other) noexcept;
    ~Client();

    /// The next publication. When the connection has ended, gives those that arrived before and then fails.
    /// A cancelled wait loses nothing.
    Async<Message> receive();

    Publisher publisher() const { return Publisher(connection_); }

private:
    Client(std::shared_ptr<ClientConnection> connection, TaskHandle task)
        : connection_(std::move(connection)), task_(std::move(task)) {}

    std::shared_ptr<ClientConnection> connection_;
    TaskHandle task_;
};

} // namespace tallowick::mqtt
