#pragma once

#include "platform/http/client.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"
#include "platform/runtime/stream.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tallowick::http {

struct WebSocketSettings {
    std::string subprotocol;
    /// A longer incoming message fails the connection.
    std::size_t max_message_size = 0;
    /// Whatever ends an accepted connection, no close message goes out but the answer to the peer's own.
    bool ends_silently = false;
};

/// An open WebSocket. Read it by `receive` or as a stream of bytes, not both. Pings are answered while a read is under
/// way, and a cancelled read loses nothing. It stays on the thread that opened it.
class WebSocket final : public Stream {
public:
    struct Message {
        std::string bytes;
        bool is_text = false;
    };

    class Session;
    explicit WebSocket(std::shared_ptr<Session> session) : session_(std::move(session)) {}
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;
    ~WebSocket() override;

    /// Nothing once the peer has closed.
    Async<std::optional<Message>> receive();

    Async<std::size_t> read_some(std::span<char> buffer) override;
    /// Sends one binary message.
    Async<> write(std::string_view bytes) override;

private:
    std::shared_ptr<Session> session_;
    std::string partly_read_;
    std::size_t read_offset_ = 0;
};

/// Opens a "ws" or "wss" address with the request's headers, and its client's trust and source address.
Async<std::unique_ptr<WebSocket>> connect_websocket(ClientRequest request, WebSocketSettings settings);

/// Throws a `Refusal` unless the request asks for a WebSocket in proper form.
void expect_websocket_upgrade(const Request& request);

/// The answer that completes the upgrade and then runs `session` in the connection's task. The callable, and whatever
/// it holds, lives until the session has ended.
Response accept_websocket(const Request& request, WebSocketSettings settings,
                          std::move_only_function<Async<>(WebSocket&)> session);

} // namespace tallowick::http
