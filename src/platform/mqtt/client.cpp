/*
 * Hands each call on to a connection object that the client, its publishers and the spawned task's
 * end callback share, so publishers can outlive the client.
 */
#include "platform/mqtt/client.hpp"

#include "platform/mqtt/client_connection.hpp"
#include "platform/mqtt/topic.hpp"

#include <utility>

namespace tallowick::mqtt {

Async<> Publisher::publish(std::string topic, std::string payload) const {
    return connection_->publish({std::move(topic), std::move(payload)});
}

Async<Client> Client::connect(std::unique_ptr<Stream> stream, std::string filter, ClientOptions options) {
    if (!is_filter(filter)) {
        throw Error("invalid MQTT topic filter");
    }
    const auto connection = std::make_shared<ClientConnection>(filter, options);
    auto on_end = [connection](const Result<>& outcome) { connection->end(outcome.error()); };
    // The client exists before the wait, so if the subscription fails, its destructor ends the
    // connection and aborts the task.
    Client client(connection, spawn(connection->run(std::move(stream)), Placement::this_thread, on_end));
    co_await connection->subscribed();
    co_return client;
}

Client& Client::operator=(Client other) noexcept {
    std::swap(connection_, other.connection_);
    std::swap(task_, other.task_);
    return *this;
}

Client::~Client() {
    if (connection_) {
        // Ending comes before the abort because the first reason given is the one that waiting
        // callers hear.
        connection_->end(Error("the MQTT connection is closed"));
        task_.abort();
    }
}

Async<Message> Client::receive() {
    return connection_->receive();
}

} // namespace tallowick::mqtt
