#include "platform/http/client.hpp"

#include "platform/http/connection_pool.hpp"
#include "platform/http/message_reader.hpp"
#include "platform/http/response.hpp"

namespace tallowick::http {
namespace {

constexpr std::size_t max_answer_size = 64 * 1024 * 1024;

std::string without_query(std::string_view url) {
    return std::string(url.substr(0, url.find('?')));
}

std::string to_message(const ClientRequest& request, const Url& url) {
    unwrap(request.headers.check());
    std::string message = fmt::format("{} {} HTTP/1.1\r\nhost: {}\r\n", request.method, url.target, url.authority);
    if (!request.headers.get("accept")) {
        message += "accept: */*\r\n";
    }
    if (request.method != "GET" || !request.body.empty()) {
        message += fmt::format("content-length: {}\r\n", request.body.size());
    }
    request.headers.write_to(message);
    return message += request.body;
}

/// Sends the message and reads the final head, passing over interim ones such as "100 Continue".
Async<Head> ask(Socket& socket, MessageReader& reader, std::string_view message) {
    // A server may refuse a long request before its end, and that answer says more than the broken write.
    const Result<> sent = co_await attempt(socket.write(message));
    for (;;) {
        std::optional<Head> head = co_await reader.read_head();
        if (!head) {
            throw sent ? Error("the connection closed without an answer") : sent.error();
        }
        if (head->status >= 200) {
            head->keep_alive = head->keep_alive && sent;
            co_return *std::move(head);
        }
    }
}

Async<ClientResponse> exchange(const ClientRequest& request) {
    const Url url = unwrap(parse_url(request.url));
    const std::string message = to_message(request, url);

    for (auto socket = request.client.pool().take(url);; socket.reset()) {
        const bool reused = socket != nullptr;
        if (!reused) {
            socket = co_await request.client.connect(url);
        }
        MessageReader reader(*socket, MessageReader::Kind::answers);
        Result<Head> outcome = co_await attempt(ask(*socket, reader, message));
        if (!outcome && reused && !reader.last_received()) {
            continue; // The server closed the idle connection just as it was taken.
        }
        Head head = unwrap(std::move(outcome));
        std::optional<std::string> body = co_await reader.read_body(max_answer_size);
        if (!body) {
            throw Error("the answer is too large");
        }
        if (head.keep_alive && reader.unread().empty()) {
            request.client.pool().give_back(url, std::move(socket));
        }
        co_return ClientResponse{without_query(request.url), head.status, std::move(head.headers), *std::move(body)};
    }
}

Async<std::unique_ptr<Socket>> open_socket(const Url& url, std::optional<IpAddress> source, TlsContext tls) {
    auto socket = std::make_unique<Socket>(co_await connect_tcp(url.server, source));
    if (tls) {
        co_await socket->connect_tls(tls, url.server.host);
    }
    co_return socket;
}

} // namespace

struct Client::Shared {
    ClientSettings settings;
    ConnectionPool pool;
};

Client::Client() : Client(ClientSettings()) {}

Client::Client(ClientSettings settings) : shared_(std::make_shared<Shared>()) {
    shared_->settings = std::move(settings);
}

ClientRequest Client::get(std::string url) const {
    return {.client = *this, .method = "GET", .url = std::move(url), .limit = settings().request_limit};
}

ClientRequest Client::post(std::string url) const {
    return {.client = *this, .method = "POST", .url = std::move(url), .limit = settings().request_limit};
}

const ClientSettings& Client::settings() const {
    return shared_->settings;
}

ConnectionPool& Client::pool() const {
    return shared_->pool;
}

Async<std::unique_ptr<Socket>> Client::connect(const Url& url) const {
    const TlsContext tls = url.secure ? co_await client_tls_context(settings().also_trusted) : nullptr;
    co_return co_await with_deadline(settings().connect_limit, open_socket(url, settings().source, tls),
                                     "connecting timed out");
}

ClientRequest ClientRequest::header(std::string_view name, std::string_view value) && {
    headers.add(name, value);
    return std::move(*this);
}

ClientRequest ClientRequest::bearer(std::string_view token) && {
    return std::move(*this).header("authorization", fmt::format("Bearer {}", token));
}

ClientRequest ClientRequest::within(Duration own_limit) && {
    limit = own_limit;
    return std::move(*this);
}

Async<ClientResponse> send(ClientRequest request) {
    try {
        co_return co_await with_deadline(request.limit, exchange(request), "timed out");
    } catch (const Error& error) {
        throw Error(fmt::format("request to {} failed: {}", without_query(request.url), error.message()));
    }
}

Result<> check_status(const ClientResponse& response) {
    if (response.status < 400 || response.status > 599) {
        return {};
    }
    return fail(Error(fmt::format("{} from {}", describe_status(response.status), response.url))
                    .with_code(std::to_string(response.status)));
}

std::string describe_status(unsigned status) {
    const std::string_view reason = reason_phrase(status);
    return fmt::format("HTTP status {}{}{}", status, reason.empty() ? "" : " ", reason);
}

} // namespace tallowick::http
