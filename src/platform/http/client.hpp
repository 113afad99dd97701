#pragma once

#include "platform/base/address.hpp"
#include "platform/http/headers.hpp"
#include "platform/json/text.hpp"
#include "platform/runtime/async.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick::http {

class ConnectionPool;
class Socket;
struct ClientRequest;
struct Url;

struct ClientSettings {
    /// For name lookup, TCP and TLS together.
    Duration connect_limit = 3s;
    /// From the start of a request to the end of its answer, unless the request has a limit of its own.
    Duration request_limit = 190s;
    /// The local address from which every connection leaves.
    std::optional<IpAddress> source;
    /// PEM certificates to trust beside the system's roots.
    std::string also_trusted;
};

/// An HTTP/1.1 client that uses no proxy and follows no redirect. Copies share their connections, across threads.
class Client {
public:
    Client();
    explicit Client(ClientSettings settings);

    ClientRequest get(std::string url) const;
    ClientRequest post(std::string url) const;

    const ClientSettings& settings() const;
    ConnectionPool& pool() const;
    /// A new connection, outside the pool.
    Async<std::unique_ptr<Socket>> connect(const Url& url) const;

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

/// A request that is ready but not yet sent: `send(client.get(url).header("a", "b").within(5s))`.
struct ClientRequest {
    Client client;
    std::string method;
    std::string url;
    Duration limit;
    Headers headers;
    std::string body;

    ClientRequest header(std::string_view name, std::string_view value) &&;
    ClientRequest bearer(std::string_view token) &&;
    ClientRequest within(Duration own_limit) &&;

    /// A content type that was set before stays.
    template <class T>
    ClientRequest json_body(const T& value) && {
        body = json::to_text(value);
        return headers.get("content-type") ? std::move(*this)
                                           : std::move(*this).header("content-type", "application/json");
    }
};

struct ClientResponse {
    /// What was asked for, without its query.
    std::string url;
    unsigned status = 0;
    Headers headers;
    std::string body;
};

/// Gives the answer, whatever its status. An error names the address and the cause in one line, and no header's value.
Async<ClientResponse> send(ClientRequest request);

/// Fails for a status from 400 to 599. The number is in the error's message, and is its code.
Result<> check_status(const ClientResponse& response);

/// "HTTP status 401 Unauthorized".
std::string describe_status(unsigned status);

/// Sends, checks the status and reads the body as JSON.
template <class T>
Async<T> fetch_json(ClientRequest request) {
    const ClientResponse response = co_await send(std::move(request));
    unwrap(check_status(response));
    auto value = json::from_text<T>(response.body);
    if (!value) {
        throw Error(fmt::format("unreadable answer from {}: {}", response.url, value.error().message()));
    }
    co_return *std::move(value);
}

} // namespace tallowick::http
