/*
 * Speaks WebSocket as client and as server by running Boost.Beast over the platform's streams.
 * Transport gives a stream the callback interface that Beast wants, Session owns the Beast stream
 * with its buffers, and Operation lets a coroutine wait for a callback. A server answers with a
 * takeover, which builds the session on the handed-over socket and completes the handshake; a
 * client dials first and then shakes hands. A session has at most one read and one write under
 * way, and the handshake counts as the write.
 */
#include "platform/http/websocket.hpp"

#include "platform/http/callback_stream.hpp"
#include "platform/http/socket.hpp"
#include "platform/http/url.hpp"
#include "platform/runtime/event_loop.hpp"
#include "platform/runtime/wakeup.hpp"

#include <boost/beast/core/buffers_range.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

namespace tallowick::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ws = boost::beast::websocket;
using beast::error_code;

constexpr std::size_t write_buffer_size = 64 * 1024;

/// A `CallbackStream` in the shape that Beast expects of the layer below it.
struct Transport : CallbackStream {
    using CallbackStream::CallbackStream;
    using executor_type = asio::io_context::executor_type;

    executor_type get_executor() const { return executor; }

    void async_read_some(const auto& buffers, Callback done) {
        // Only the first buffer with room is filled. Beast accepts a short read and asks again for
        // the rest.
        for (const asio::mutable_buffer buffer : beast::buffers_range_ref(buffers)) {
            if (buffer.size() > 0) {
                return read({static_cast<char*>(buffer.data()), buffer.size()}, std::move(done));
            }
        }
        // With no room at all, an empty read is still started so that `done` gets called.
        read({}, std::move(done));
    }

    void async_write_some(const auto& buffers, Callback done) {
        if (drops_writes && drops_writes()) {
            // Told that the bytes went out, Beast goes on to end the connection.
            return asio::post(executor, [done = std::move(done), size = asio::buffer_size(buffers)]() mutable {
                done(error_code(), size);
            });
        }
        write(beast::buffers_to_string(buffers), std::move(done));
    }

    // Beast finds this function and the next by argument-dependent lookup, which is how it closes
    // a layer that is not one of its own sockets.
    friend void beast_close_socket(Transport& transport) { transport.close(); }

    /// After the closing handshake there is nothing left to do: the connection ends with its owner.
    friend void async_teardown(beast::role_type, Transport& transport, auto&& done) {
        asio::post(transport.executor, beast::bind_front_handler(std::forward<decltype(done)>(done), error_code()));
    }

    // Taken from the thread that constructs the transport, so a session must be created on the
    // event loop that is to run it.
    executor_type executor = EventLoop::current().executor();
    /// Whether what Beast writes now is to be dropped.
    std::function<bool()> drops_writes;
};

/// One operation of Beast. It runs on when its waiter is cancelled, because Beast could not resume it.
struct Operation {
    // Cleared only when finish() collects the outcome. After a cancelled wait it stays true, even
    // once Beast is done, which lets receive() pick up the old read and makes send() refuse.
    bool under_way = false;
    std::optional<error_code> outcome;
    Wakeup ended;

    Async<error_code> finish() {
        // An outcome that arrived before the wait is taken without suspending, and waking without
        // one leads back to waiting.
        while (!outcome) {
            co_await ended.wait();
        }
        under_way = false;
        co_return *std::exchange(outcome, std::nullopt);
    }
};

} // namespace

/// All that Beast's operations use. Their callbacks keep it alive.
class WebSocket::Session : public std::enable_shared_from_this<Session> {
public:
    Session(std::unique_ptr<Stream> stream, std::string already_read, const WebSocketSettings& settings)
        : socket_(std::move(stream), std::move(already_read)), ends_silently_(settings.ends_silently) {
        socket_.binary(true);
        socket_.auto_fragment(false);
        socket_.write_buffer_bytes(write_buffer_size);
        socket_.read_message_max(settings.max_message_size);
    }

    Async<> accept(const Headers& headers, const std::string& subprotocol) {
        // The HTTP server has already consumed the real request, so Beast is given one rebuilt
        // from its headers. The number 11 stands for HTTP/1.1.
        ws::request_type request(beast::http::verb::get, "/", 11);
        for (const auto& [name, value] : headers) {
            request.insert(name, value);
        }
        socket_.set_option(ws::stream_base::decorator([subprotocol](ws::response_type& response) {
            response.set(beast::http::field::server, "tallowick");
            response.set(beast::http::field::sec_websocket_protocol, subprotocol);
        }));
        socket_.async_accept(request, begin(writing_));
        check(co_await writing_.finish());
        if (ends_silently_) {
            // Once the connection is no longer open, what Beast writes is a close message. It goes out only in answer
            // to the peer's, which Beast tells of before it answers.
            socket_.control_callback([this](ws::frame_type kind, beast::string_view) {
                peer_has_closed_ = peer_has_closed_ || kind == ws::frame_type::close;
            });
            // Must be set after the handshake. Until then the socket is not open either, and the
            // answer to the upgrade would be dropped.
            socket_.next_layer().drops_writes = [this] { return !socket_.is_open() && !peer_has_closed_; };
        }
    }

    Async<> connect(const Url& url, const Headers& headers) {
        unwrap(headers.check());
        socket_.set_option(ws::stream_base::decorator([headers](ws::request_type& request) {
            request.set(beast::http::field::user_agent, "tallowick");
            for (const auto& [name, value] : headers) {
                request.insert(name, value);
            }
        }));
        socket_.async_handshake(handshake_answer_, url.authority, url.target, begin(writing_));
        const error_code failure = co_await writing_.finish();
        // Beast has kept the server's answer, so the error can give its status instead of just
        // saying that the upgrade was declined.
        if (failure == ws::error::upgrade_declined) {
            throw Error(describe_status(handshake_answer_.result_int()));
        }
        check(failure);
    }

    Async<std::optional<Message>> receive() {
        // A cancelled receive() leaves its read running, and Beast allows only one at a time. The
        // next call therefore waits for that read, whose message is not lost.
        if (!reading_.under_way) {
            socket_.async_read(incoming_, begin(reading_));
        }
        const error_code failure = co_await reading_.finish();
        // A close message and a connection that simply ends both count as the end, not as an
        // error.
        if (failure == ws::error::closed || failure == asio::error::eof) {
            co_return std::nullopt;
        }
        check(failure);
        // Swapping in an empty buffer gives up the memory of this message. The text flag describes
        // the message just read, so it is fetched before another read can start.
        co_return Message{beast::buffers_to_string(std::exchange(incoming_, {}).data()), socket_.got_text()};
    }

    Async<> send(std::string_view bytes) {
        // The abandoned write may still be reading from `outgoing_`, which must not change under
        // it. The flag is not cleared later, so after one cancelled send this session refuses
        // further ones.
        if (writing_.under_way) {
            throw Error("an earlier write was abandoned");
        }
        // The session keeps its own copy, as the caller's bytes may be gone before Beast finishes
        // a cancelled send.
        outgoing_ = bytes;
        socket_.async_write(asio::buffer(outgoing_), begin(writing_));
        check(co_await writing_.finish());
        outgoing_ = std::string();
        // Assigning an empty string may keep the old capacity, and an idle connection would then
        // hold on to the size of its last message.
        outgoing_.shrink_to_fit();
    }

    void close() { socket_.next_layer().close(); }

private:
    struct Completion {
        // Keeps the session alive until Beast has called back, and with it the Operation, which is
        // one of its members.
        std::shared_ptr<Session> session;
        Operation* operation;

        // The unused size lets one type serve the handshakes, which report only an error, and the
        // reads and writes, which also report a count.
        void operator()(error_code failure, std::size_t = 0) const {
            operation->outcome = failure;
            operation->ended.wake();
        }
    };

    Completion begin(Operation& operation) {
        operation.under_way = true;
        return {shared_from_this(), &operation};
    }

    void check(const error_code& failure) {
        if (failure) {
            // The transport's own failure says more than Beast's error code, so it is preferred
            // when there is one.
            throw socket_.next_layer().failure().value_or(Error(failure.message()));
        }
    }

    // The `false` leaves out support for compressed messages.
    ws::stream<Transport, false> socket_;
    bool ends_silently_;
    bool peer_has_closed_ = false;
    ws::response_type handshake_answer_;
    beast::flat_buffer incoming_;
    std::string outgoing_;
    Operation reading_;
    Operation writing_;
};

WebSocket::~WebSocket() {
    // Closing has to be explicit, since pending callbacks may keep the session alive beyond this
    // object.
    session_->close();
}

Async<std::optional<WebSocket::Message>> WebSocket::receive() {
    return session_->receive();
}

Async<std::size_t> WebSocket::read_some(std::span<char> buffer) {
    // A loop, because an empty message must be skipped: returning 0 would mean the end of the
    // stream. A message of 10 bytes read through a buffer of 4 comes out as 4, 4 and 2. Calling
    // receive() in between would return the next message ahead of the rest of this one.
    while (read_offset_ == partly_read_.size()) {
        std::optional<Message> message = co_await receive();
        if (!message) {
            co_return 0;
        }
        partly_read_ = std::move(message->bytes);
        read_offset_ = 0;
    }
    const std::size_t count = partly_read_.copy(buffer.data(), buffer.size(), read_offset_);
    read_offset_ += count;
    co_return count;
}

Async<> WebSocket::write(std::string_view bytes) {
    return session_->send(bytes);
}

Async<std::unique_ptr<WebSocket>> connect_websocket(ClientRequest request, WebSocketSettings settings) {
    try {
        const Url url = unwrap(parse_url(request.url));
        const auto session = std::make_shared<WebSocket::Session>(co_await request.client.connect(url), "", settings);
        // Made before the handshake, so that its destructor closes the session if the handshake
        // fails or times out.
        auto socket = std::make_unique<WebSocket>(session);
        request.headers.set("sec-websocket-protocol", settings.subprotocol);
        co_await with_deadline(request.limit, session->connect(url, request.headers), "timed out");
        co_return socket;
    } catch (const Error& error) {
        // Only an Error gets the URL added; other exceptions, a cancellation among them, pass
        // through unchanged.
        throw Error(fmt::format("WebSocket to {} failed: {}", request.url, error.message()));
    }
}

void expect_websocket_upgrade(const Request& request) {
    const Headers& headers = request.headers;
    if (request.method != "GET" || !headers.has_token("connection", "upgrade") ||
        !headers.has_token("upgrade", "websocket") || headers.get("sec-websocket-version") != "13" ||
        !headers.get("sec-websocket-key")) {
        // Thrown from a handler, this becomes the answer in the server's answer_to_failure.
        throw Refusal{400, "Expected a WebSocket upgrade"};
    }
}

namespace {

struct Upgrade {
    Headers headers;
    WebSocketSettings settings;
    std::move_only_function<Async<>(WebSocket&)> use;

    Async<> operator()(std::unique_ptr<Stream> stream, std::string already_read) {
        const auto session = std::make_shared<WebSocket::Session>(std::move(stream), std::move(already_read), settings);
        // Declared ahead of the handshake, so the connection is closed when that fails, and also
        // when `use` returns or throws. `use` gets a reference that is valid only until its
        // coroutine ends.
        WebSocket socket(session);
        co_await session->accept(headers, settings.subprotocol);
        co_await use(socket);
    }
};

} // namespace

Response accept_websocket(const Request& request, WebSocketSettings settings,
                          std::move_only_function<Async<>(WebSocket&)> session) {
    // The server does not write this response: it sees the takeover and hands over the socket, and
    // the 101 that the client receives is written by Beast during accept(). Headers set on the
    // route are therefore not part of it.
    return {.status = 101, .takeover = Upgrade{request.headers, std::move(settings), std::move(session)}};
}

} // namespace tallowick::http
