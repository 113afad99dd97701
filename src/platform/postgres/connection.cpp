#include "platform/postgres/connection.hpp"

#include "platform/base/c_handle.hpp"
#include "platform/base/number.hpp"
#include "platform/base/scope_exit.hpp"
#include "platform/base/text.hpp"
#include "platform/runtime/blocking.hpp"
#include "platform/runtime/event_loop.hpp"
#include "platform/runtime/pollable.hpp"

#include <libpq-fe.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tallowick::postgres {
namespace {

using Handle = CHandle<PGconn, PQfinish>;
using ResultHandle = CHandle<PGresult, PQclear>;

Error libpq_error(const char* message) {
    return Error(std::string(trim(message ? message : "out of memory")));
}

Handle connect_blocking(const std::string& connection_string) {
    const std::array<const char*, 3> keys{"dbname", "client_encoding", nullptr};
    const std::array<const char*, 3> values{connection_string.c_str(), "UTF8", nullptr};
    Handle handle(PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/1));
    if (PQstatus(handle.get()) != CONNECTION_OK || PQsetnonblocking(handle.get(), 1) != 0) {
        throw libpq_error(PQerrorMessage(handle.get()));
    }
    // By default libpq prints the server's notices on standard error.
    PQsetNoticeProcessor(handle.get(), [](void*, const char*) {}, nullptr);
    return handle;
}

Descriptor duplicate(int descriptor) {
    Descriptor copy(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        throw os_error(errno);
    }
    return copy;
}

Result<Outcome> outcome_of(ResultHandle result) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const char* const state = PQresultErrorField(result.get(), PG_DIAG_SQLSTATE);
        const char* const message = PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY);
        return fail(libpq_error(message ? message : PQresultErrorMessage(result.get())).with_code(state ? state : ""));
    }
    Outcome outcome{.tag = PQcmdStatus(result.get()),
                    .affected_rows = parse_unsigned<std::uint64_t>(PQcmdTuples(result.get())).value_or(0)};
    const std::shared_ptr<const PGresult> shared = std::move(result);
    for (int index = 0; index < PQntuples(shared.get()); ++index) {
        outcome.rows.emplace_back(shared, index);
    }
    return outcome;
}

/// Statements that go out together at most, so that one turn does not keep the others waiting for long.
constexpr std::size_t most_sent_together = 16;

/// Waits until the server hangs up, which shows even to a socket that nobody reads, or until `stop` can be read.
/// Tells which.
bool await_hang_up(const Descriptor& socket, const Descriptor& stop) {
    std::array<pollfd, 2> watched{
        {{.fd = socket.get(), .events = POLLRDHUP, .revents = 0}, {.fd = stop.get(), .events = POLLIN, .revents = 0}}};
    while (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) {
            throw os_error(errno);
        }
    }
    return watched[1].revents == 0;
}

} // namespace

/// Whoever sends a statement while none is being served takes the turn: a task of its own, on the sender's thread,
/// serves that statement and those queued behind it, and then leaves the socket to no thread. So a caller on that
/// thread hears its outcome without a hop, and one on another thread after one. A sender on a thread of no runtime
/// has its turn taken on the driver's thread. A statement that the server refuses is a `Result` here; only the loss of
/// the connection is thrown.
class Link : public std::enable_shared_from_this<Link> {
public:
    // libpq closes its descriptor when it fails, so the event loop gets one of its own.
    explicit Link(Handle handle) : handle_(std::move(handle)), socket_(duplicate(PQsocket(handle_.get()))) {}

    std::shared_ptr<Reply> submit(Command command) {
        auto reply = std::make_shared<Reply>();
        auto request = std::make_unique<Request>(std::move(command), reply);
        EventLoop* const here = EventLoop::find_current();
        const std::scoped_lock lock(mutex_);
        if (lost_ || deserted_) {
            return reply;
        }
        // A sender outside the runtime has its turn on the driver's thread. The driver's loop is known only while it
        // drives, so under the lock it is still there to take the turn.
        EventLoop* const turn_loop = here ? here : driver_loop_;
        if (!turn_loop) {
            reply->outcome = fail("no task drives the connection");
            return reply;
        }
        waiting_.push_back(std::move(request));
        if (!std::exchange(serving_, true)) {
            turn_loop->start(take_turn(shared_from_this()), [](std::exception_ptr) {});
        }
        return reply;
    }

    void desert() {
        const std::scoped_lock lock(mutex_);
        deserted_ = true;
        if (!serving_) {
            ended_.set();
        }
    }

    Async<> watch() {
        {
            const std::scoped_lock lock(mutex_);
            driver_loop_ = &EventLoop::current();
        }
        const ScopeExit undriven([this] {
            const std::scoped_lock lock(mutex_);
            driver_loop_ = nullptr;
        });
        const auto stop = std::make_shared<Descriptor>(::eventfd(0, EFD_CLOEXEC));
        if (!*stop) {
            throw os_error(errno);
        }
        const ScopeExit stop_watching([&stop] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = ::write(stop->get(), &one, sizeof one);
        });
        co_await race(ended_.wait(), watch_for_hang_up(stop));
        const std::scoped_lock lock(mutex_);
        if (lost_) {
            throw *lost_;
        }
    }

private:
    static Async<> take_turn(std::shared_ptr<Link> self) { co_await self->serve_waiting(); }

    Async<> serve_waiting() {
        // A turn that is cancelled halfway, as when the runtime ends, leaves the connection midway.
        bool midway = false;
        const ScopeExit give_up([&] {
            if (midway) {
                end_turn_lost(Error("the connection was abandoned in the middle of a statement"));
            }
        });
        for (std::vector<std::unique_ptr<Request>> requests; !(requests = next_requests()).empty();) {
            midway = true;
            Result<std::vector<Result<Outcome>>> served = co_await attempt(serve_all(requests));
            midway = false;
            if (!served) {
                end_turn_lost(served.error());
                co_return;
            }
            for (std::size_t index = 0; index < requests.size(); ++index) {
                requests[index]->reply->outcome = std::move(served->at(index));
            }
        }
    }

    /// What goes out next in this turn: one request, or several statements that the server already knows, which go
    /// out together and are answered without a wait between them. Nothing when the turn is over.
    std::vector<std::unique_ptr<Request>> next_requests() {
        std::vector<std::unique_ptr<Request>> taken;
        const std::scoped_lock lock(mutex_);
        if (waiting_.empty() || lost_) {
            // No wait is under way, and the next turn may be on any thread.
            socket_.detach();
            serving_ = false;
            if (deserted_ || lost_) {
                ended_.set();
            }
            return taken;
        }
        do {
            taken.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        } while (!waiting_.empty() && taken.size() < most_sent_together && is_prepared(*taken.front()) &&
                 is_prepared(*waiting_.front()));
        return taken;
    }

    bool is_prepared(const Request& request) const {
        const auto* statement = std::get_if<Statement>(&request.command);
        return statement && prepared_names_.contains(statement->sql.text());
    }

    Async<std::vector<Result<Outcome>>> serve_all(const std::vector<std::unique_ptr<Request>>& requests) {
        if (requests.size() > 1) {
            co_return co_await serve_together(requests);
        }
        const Command& command = requests.front()->command;
        co_return std::vector{co_await std::visit([this](const auto& each) { return serve(each); }, command)};
    }

    /// Each statement ends at a point of its own, so a refused one refuses none of the others, as when sent alone.
    Async<std::vector<Result<Outcome>>> serve_together(const std::vector<std::unique_ptr<Request>>& requests) {
        check(PQenterPipelineMode(handle_.get()));
        for (const auto& request : requests) {
            const auto& [sql, parameters] = std::get<Statement>(request->command);
            send_prepared(prepared_names_.at(sql.text()), parameters);
            check(PQpipelineSync(handle_.get()));
        }
        co_await flush();
        std::vector<Result<Outcome>> outcomes;
        for (std::size_t index = 0; index < requests.size(); ++index) {
            outcomes.push_back(co_await collect_results());
            const ResultHandle end(co_await next_result());
            check(PQresultStatus(end.get()) == PGRES_PIPELINE_SYNC);
        }
        check(PQexitPipelineMode(handle_.get()));
        co_return outcomes;
    }

    /// Whichever thread lets the link go last, the socket has left this one's loop.
    void end_turn_lost(const Error& failure) {
        lose(failure);
        socket_.detach();
    }

    /// From now on every statement fails, those waiting included.
    void lose(const Error& failure) {
        std::deque<std::unique_ptr<Request>> dropped;
        const std::scoped_lock lock(mutex_);
        if (!lost_) {
            lost_ = failure;
        }
        dropped.swap(waiting_);
        ended_.set();
    }

    /// Between turns nobody reads the socket, and no answer is due; what it can show then is the server hanging up.
    /// The watch has a copy of its own, made from ours rather than from libpq's, which a turn may be using.
    Async<> watch_for_hang_up(std::shared_ptr<Descriptor> stop) {
        const bool hung_up =
            co_await run_blocking([socket = duplicate(socket_.get()), stop] { return await_hang_up(socket, *stop); });
        if (hung_up) {
            lose(Error("the server closed the connection"));
        }
    }

    void check(bool sound) const {
        if (!sound) {
            throw libpq_error(PQerrorMessage(handle_.get()));
        }
    }

    Async<Result<Outcome>> serve(const Batch& batch) {
        check(PQsendQuery(handle_.get(), batch.sql.c_str()));
        co_return co_await finish_exchange();
    }

    Async<Result<Outcome>> serve(const Statement& statement) {
        const char* const sql = statement.sql.text();
        if (!prepared_names_.contains(sql)) {
            std::string name = fmt::format("s{}", prepared_names_.size());
            check(PQsendPrepare(handle_.get(), name.c_str(), sql, 0, nullptr));
            if (Result<Outcome> prepared = co_await finish_exchange(); !prepared) {
                co_return prepared;
            }
            prepared_names_.emplace(sql, std::move(name));
        }
        send_prepared(prepared_names_.at(sql), statement.parameters);
        co_return co_await finish_exchange();
    }

    void send_prepared(const std::string& name, const std::vector<Parameter>& parameters) {
        std::vector<const char*> values;
        std::vector<int> lengths;
        std::vector<int> formats;
        for (const auto& [value, binary] : parameters) {
            values.push_back(value ? value->c_str() : nullptr);
            lengths.push_back(value ? static_cast<int>(value->size()) : 0);
            formats.push_back(binary ? 1 : 0);
        }
        check(PQsendQueryPrepared(handle_.get(), name.c_str(), static_cast<int>(values.size()), values.data(),
                                  lengths.data(), formats.data(), /*resultFormat=*/0));
    }

    /// Sends what libpq has queued and collects every result.
    Async<Result<Outcome>> finish_exchange() {
        co_await flush();
        co_return co_await collect_results();
    }

    /// The server answers the first statements while the last are still going out, and stops reading while its answers
    /// find no room, so they are taken in as they come.
    Async<> flush() {
        while (const int unsent = PQflush(handle_.get())) {
            check(unsent > 0);
            if (co_await socket_.readable_or_writable()) {
                check(PQconsumeInput(handle_.get()));
            }
        }
    }

    /// The results of one query. The last one counts: the server stops at a failure.
    Async<Result<Outcome>> collect_results() {
        ResultHandle last;
        while (ResultHandle next = co_await next_result()) {
            last = std::move(next);
        }
        check(PQstatus(handle_.get()) == CONNECTION_OK);
        co_return outcome_of(std::move(last));
    }

    Async<ResultHandle> next_result() {
        while (PQisBusy(handle_.get())) {
            co_await socket_.readable();
            check(PQconsumeInput(handle_.get()));
        }
        co_return ResultHandle(PQgetResult(handle_.get()));
    }

    // These belong to the turn.
    Handle handle_;
    Pollable socket_;
    /// By statement text, which is a constant.
    std::unordered_map<std::string_view, std::string> prepared_names_;

    std::mutex mutex_;
    std::deque<std::unique_ptr<Request>> waiting_;
    bool serving_ = false;
    bool deserted_ = false;
    std::optional<Error> lost_;
    /// Where the driver runs, while it does.
    EventLoop* driver_loop_ = nullptr;
    /// Set once the client is gone and served, or the connection lost.
    Event ended_;
};

std::shared_ptr<Reply> submit(const std::shared_ptr<Link>& link, Command command) {
    // A client that has been moved from has no link.
    return link ? link->submit(std::move(command)) : std::make_shared<Reply>();
}

void desert(Link& link) {
    link.desert();
}

Connection::Connection(std::shared_ptr<Link> link) : link_(std::move(link)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection::~Connection() = default;

Async<> Connection::drive() {
    const std::shared_ptr<Link> link = std::move(link_);
    co_await link->watch();
}

Result<std::vector<std::string>> hosts_of(const std::string& connection_string) {
    const CHandle<PQconninfoOption, PQconninfoFree> options(PQconninfoParse(connection_string.c_str(), nullptr));
    if (!options) {
        // libpq's own message quotes the part that it could not read, which may be the password.
        return fail("the database address is neither a valid postgres:// URL nor a list of key=value pairs");
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (option->val && std::string_view(option->keyword) == "host") {
            const std::vector<std::string_view> hosts = split(option->val, ',');
            return std::vector<std::string>(hosts.begin(), hosts.end());
        }
    }
    return std::vector<std::string>();
}

Async<Connected> connect(std::string connection_string) {
    // libpq's polling connect would still read files and look up names on this thread, and ignores connect_timeout.
    Handle handle = co_await run_blocking([text = std::move(connection_string)] { return connect_blocking(text); });
    const auto link = std::make_shared<Link>(std::move(handle));
    co_return Connected{Client(link), Connection(link)};
}

} // namespace tallowick::postgres
