#include "platform/mqtt/broker/server.hpp"

#include "platform/mqtt/broker/broker.hpp"
#include "platform/runtime/task.hpp"
#include "platform/runtime/wakeup.hpp"

#include <array>
#include <unordered_map>

namespace tallowick::mqtt {
namespace {

/// What the kernel may keep for each client to take. Left to itself it lets each grow to 4 MiB, and that memory is
/// the host's; beyond this the broker keeps what waits, against its own bounds.
constexpr int send_buffer_size = 256 * 1024;

struct Connection {
    SessionId id;
    TcpStream stream;
    TaskHandle reader;
    /// Runs only while the socket is full. At all other times output is written by the task that caused it.
    std::optional<TaskHandle> writer;
    /// Wakes the reader after each turn that the broker takes for the connection.
    Wakeup turn_taken;
    bool is_open = true;

    void stop() {
        is_open = false;
        reader.abort();
        if (writer) {
            writer->abort();
        }
    }
};

/// Joins a `Broker` to sockets and the clock. A connection's tasks may outlast the server by a moment, so after each
/// wait they touch it only if their connection is still open.
class Server {
public:
    explicit Server(const BrokerSettings& settings) : broker_(settings) {}
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        for (const auto& [id, connection] : connections_) {
            connection->stop();
        }
        *is_running_ = false;
        if (searcher_) {
            searcher_->abort();
        }
    }

    Async<> accept_connections(TcpListener& listener, Duration gap) {
        for (;;) {
            TcpStream stream = co_await listener.accept();
            const Instant now = Clock::now();
            if (const std::optional<SessionId> id = broker_.open(now)) {
                stream.limit_send_buffer(send_buffer_size);
                const auto connection =
                    std::make_shared<Connection>(Connection{.id = *id, .stream = std::move(stream)});
                connections_.emplace(*id, connection);
                connection->reader = spawn(read(connection), Placement::this_thread, closer_of(connection));
                serve_due();
            }
            co_await sleep_until(now + gap);
        }
    }

    Async<> expire_sessions() {
        for (;;) {
            const Instant next = broker_.expire(Clock::now());
            serve_due();
            co_await sleep_until(next);
        }
    }

private:
    std::move_only_function<void(const Result<>&)> closer_of(std::shared_ptr<Connection> connection) {
        return [this, connection = std::move(connection)](const Result<>&) {
            if (connection->is_open) {
                close(*connection);
                serve_due();
            }
        };
    }

    Async<> read(std::shared_ptr<Connection> connection) {
        std::array<char, batch_size> buffer;
        for (;;) {
            const std::size_t count = co_await connection->stream.read_some(buffer);
            if (count == 0 || !connection->is_open) {
                co_return;
            }
            broker_.receive(connection->id, {buffer.data(), count}, Clock::now());
            serve_due();
            // A client that sends more than a first turn's work waits for its turns, and is not read meanwhile.
            while (connection->is_open && broker_.has_unread(connection->id)) {
                co_await connection->turn_taken.wait();
            }
        }
    }

    Async<> write_when_ready(std::shared_ptr<Connection> connection) {
        for (bool is_written = false; !is_written;) {
            co_await connection->stream.socket().writable();
            if (!connection->is_open) {
                break;
            }
            is_written = write_what_fits(*connection);
            // What the client has taken may let its searches go on.
            start_work();
        }
        connection->writer.reset();
    }

    void serve_due() {
        while (const std::optional<SessionId> id = broker_.next_due()) {
            const std::shared_ptr<Connection> connection = connections_.at(*id);
            const bool is_blocked = !connection->writer && !write_what_fits(*connection);
            if (broker_.has_ended(*id)) {
                close(*connection);
            } else if (is_blocked) {
                connection->writer = spawn(write_when_ready(connection));
            }
        }
        start_work();
    }

    void start_work() {
        if (broker_.has_work() && !searcher_) {
            searcher_ = spawn(work_in_turns(is_running_));
        }
    }

    /// Lets the broker work a turn at a time, with whatever else is ready in between: all turns but the first that come
    /// with a read wait in this one line, so that the socket is looked at after each.
    Async<> work_in_turns(std::shared_ptr<const bool> is_running) {
        for (;;) {
            co_await yield_now();
            if (!*is_running) {
                co_return;
            }
            // A client may have gone meanwhile, and its work with it.
            if (!broker_.has_work()) {
                break;
            }
            const SessionId id = broker_.work(Clock::now());
            if (const auto connection = connections_.find(id); connection != connections_.end()) {
                connection->second->turn_taken.wake();
            }
            serve_due();
        }
        searcher_.reset();
    }

    /// Tells whether all of the output is gone.
    bool write_what_fits(Connection& connection) {
        for (std::string_view bytes; !(bytes = broker_.output(connection.id)).empty();) {
            // A client that has hung up gets nothing more, but what it sent before is still read to its end.
            const std::size_t count = connection.stream.try_write(bytes).value_or(bytes.size());
            broker_.sent(connection.id, count);
            if (count < bytes.size()) {
                return false;
            }
        }
        return true;
    }

    void close(Connection& connection) {
        connection.stop();
        broker_.close(connection.id);
        connections_.erase(connection.id);
    }

    Broker broker_;
    std::unordered_map<SessionId, std::shared_ptr<Connection>> connections_;
    std::optional<TaskHandle> searcher_;
    /// The searcher may start, or wake once more, after the server is gone.
    std::shared_ptr<bool> is_running_ = std::make_shared<bool>(true);
};

} // namespace

Async<> run_broker(TcpListener listener, BrokerSettings settings) {
    Server server(settings);
    co_await run_both(server.accept_connections(listener, settings.accept_gap), server.expire_sessions());
}

} // namespace tallowick::mqtt
