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
    return handle;
}

Descriptor duplicate(int descriptor) {
    Descriptor copy(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        throw os_error(errno);
    }
    return copy;
}

std::string_view field_of(const PGresult* result, int field) {
    const char* const value = PQresultErrorField(result, field);
    return value ? value : "";
}

/// The server's refusal, with its SQLSTATE.
Error server_error(const PGresult* result) {
    const char* const message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return libpq_error(message ? message : PQresultErrorMessage(result))
        .with_code(std::string(field_of(result, PG_DIAG_SQLSTATE)));
}

/// Whether the server says with this error or notice that it ends the session: a FATAL or PANIC error, or the warning
/// of a server that stops at once (SQLSTATE class 57P).
bool is_farewell(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    if (status != PGRES_FATAL_ERROR && status != PGRES_NONFATAL_ERROR) {
        return false;
    }
    const std::string_view severity = field_of(result, PG_DIAG_SEVERITY_NONLOCALIZED);
    return severity == "FATAL" || severity == "PANIC" || field_of(result, PG_DIAG_SQLSTATE).starts_with("57P");
}

Result<Outcome> outcome_of(ResultHandle result) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        return fail(server_error(result.get()));
    }
    Outcome outcome{.tag = PQcmdStatus(result.get()),
                    .affected_rows = parse_unsigned<std::uint64_t>(PQcmdTuples(result.get())).value_or(0)};
    const std::shared_ptr<const PGresult> shared = std::move(result);
    for (int index = 0; index < PQntuples(shared.get()); ++index) {
        outcome.rows.emplace_back(shared, index);
    }
    return outcome;
}

/// What the caller of a statement that never reached the server hears once the connection is gone.
Error unsent(const Error& cause) {
    return Error("connection closed", cause).with_code(std::string(connection_does_not_exist));
}

/// What the caller hears whose answer had not come in whole when the connection went.
Error interrupted(const Error& cause) {
    return Error("connection lost before the answer came", cause).with_code(std::string(connection_failure));
}

/// Gives the caller its outcome, and wakes it.
void answer(std::unique_ptr<Request>& request, Result<Outcome> outcome) {
    request->reply->outcome = std::move(outcome);
    request.reset();
}

void in_order(bool expected) {
    if (!expected) {
        throw Error("the server's answers came out of order");
    }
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
/// thread hears its outcome without a hop, and one on another thread after one. A sender whose thread cannot take the
/// turn, since it belongs to no runtime or to one that is shutting down, has it taken on the driver's thread. A
/// statement that the server refuses is a `Result` here; only the loss of the connection is thrown, and then every
/// caller still waiting is answered by `lose`.
class Link : public std::enable_shared_from_this<Link> {
public:
    // libpq closes its descriptor when it fails, so the event loop gets one of its own.
    explicit Link(Handle handle) : handle_(std::move(handle)), socket_(duplicate(PQsocket(handle_.get()))) {
        // libpq would print the server's notices on standard error. Only the one that tells why it hangs up counts.
        PQsetNoticeReceiver(handle_.get(), &Link::hear_notice, this);
    }

    std::shared_ptr<Reply> submit(Command command, bool is_cleanup) {
        auto reply = std::make_shared<Reply>();
        auto request = std::make_unique<Request>(std::move(command), reply, is_cleanup);
        EventLoop* const here = EventLoop::find_current();
        std::vector<std::unique_ptr<Request>> refused;
        const std::scoped_lock lock(mutex_);
        if (lost_) {
            reply->outcome = fail(unsent(*lost_));
        } else if (!deserted_) {
            waiting_.push_back(std::move(request));
            if (!serving_) {
                refused = start_turn(here);
            }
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
            // A cleanup may have waited for a turn since before the driver started.
            if (!serving_ && !waiting_.empty() && !lost_) {
                start_turn(driver_loop_);
            }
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
        // After a hang-up, a turn reads why.
        co_await ended_.wait();
        const std::scoped_lock lock(mutex_);
        if (lost_) {
            throw *lost_;
        }
    }

private:
    enum class Next { round, hang_up, over };

    static Async<> take_turn(std::shared_ptr<Link> self) { co_await self->serve_waiting(); }

    /// Under the lock, while no turn is served: starts one on the sender's thread, or else on the driver's. Where
    /// neither can serve, the statements that someone awaits fail at once, and are handed back to be destroyed outside
    /// the lock; a cleanup waits for the next turn.
    std::vector<std::unique_ptr<Request>> start_turn(EventLoop* sender) {
        const auto can_serve = [](const EventLoop* loop) { return loop && !loop->is_closing(); };
        if (EventLoop* const loop = can_serve(sender) ? sender : can_serve(driver_loop_) ? driver_loop_ : nullptr) {
            serving_ = true;
            loop->start(take_turn(shared_from_this()), [](std::exception_ptr) {});
            return {};
        }
        std::vector<std::unique_ptr<Request>> refused;
        std::deque<std::unique_ptr<Request>> cleanups;
        for (std::unique_ptr<Request>& request : waiting_) {
            if (request->is_cleanup) {
                cleanups.push_back(std::move(request));
            } else {
                request->reply->outcome = fail("no task drives the connection");
                refused.push_back(std::move(request));
            }
        }
        waiting_.swap(cleanups);
        if (deserted_) {
            ended_.set();
        }
        return refused;
    }

    Async<> serve_waiting() {
        const EventLoop& loop = EventLoop::current();
        // A turn that is cancelled halfway, as when the runtime ends, leaves the connection midway.
        bool midway = false;
        const ScopeExit give_up([&] {
            if (midway) {
                lose(Error("the connection was abandoned in the middle of a statement"));
            }
        });
        for (Next next{}; (next = take_round(loop)) != Next::over;) {
            midway = true;
            Result<> served = co_await attempt(next == Next::round ? serve_round() : hear_hang_up());
            midway = false;
            if (!served) {
                lose(cause_of_loss(std::move(served).error()));
                co_return;
            }
        }
    }

    /// Under the lock, what the turn does next: a round of statements, which it moves to `round_`, or reading why the
    /// server hung up; or nothing, when none waits or this thread's runtime is shutting down. A round is one request,
    /// or several statements that the server already knows, which go out together and are answered without a wait
    /// between them.
    Next take_round(const EventLoop& loop) {
        std::vector<std::unique_ptr<Request>> refused;
        const std::scoped_lock lock(mutex_);
        if (hung_up_) {
            return Next::hang_up;
        }
        if (!waiting_.empty() && !loop.is_closing()) {
            do {
                round_.push_back(std::move(waiting_.front()));
                waiting_.pop_front();
            } while (!waiting_.empty() && round_.size() < most_sent_together && is_prepared(*round_.front()) &&
                     is_prepared(*waiting_.front()));
            return Next::round;
        }
        // No wait is under way, and the next turn may be on any thread.
        socket_.detach();
        serving_ = false;
        if (!waiting_.empty()) {
            // A turn that begins a statement now would be cancelled in the middle of it.
            refused = start_turn(nullptr);
        } else if (deserted_) {
            ended_.set();
        }
        return Next::over;
    }

    bool is_prepared(const Request& request) const {
        const auto* statement = std::get_if<Statement>(&request.command);
        return statement && prepared_names_.contains(statement->sql.text());
    }

    /// Answers each caller of the round as soon as its answer is in.
    Async<> serve_round() {
        if (round_.size() > 1) {
            co_await serve_together();
        } else {
            const Command& command = round_.front()->command;
            Result<Outcome> outcome = co_await std::visit([this](const auto& each) { return serve(each); }, command);
            answer(round_.front(), std::move(outcome));
        }
        round_.clear();
        // libpq may have found the connection gone after the last answer came, and then what waits was never sent.
        check(PQstatus(handle_.get()) == CONNECTION_OK);
    }

    /// Each statement ends at a sync point of its own, so a refused one refuses none of the others, as when sent alone.
    /// That is also where the server commits one that runs in no transaction, and so where its caller is answered.
    Async<> serve_together() {
        check(PQenterPipelineMode(handle_.get()));
        for (const auto& request : round_) {
            const auto& [sql, parameters] = std::get<Statement>(request->command);
            send_prepared(prepared_names_.at(sql.text()), parameters);
            check(PQpipelineSync(handle_.get()));
        }
        answered_ = 0;
        partial_.reset();
        results_ended_ = false;
        co_await flush(/*harvesting=*/true);
        while (!harvest()) {
            co_await socket_.readable();
            check(PQconsumeInput(handle_.get()));
        }
        check(PQexitPipelineMode(handle_.get()));
    }

    /// Takes in the answers of the round that have come, without waiting, and gives each caller its own once its
    /// statement has reached its sync point. Tells whether all have.
    bool harvest() {
        PGconn* const connection = handle_.get();
        while (answered_ < round_.size() && !PQisBusy(connection)) {
            ResultHandle next(PQgetResult(connection));
            if (!next) {
                // A statement's results end with a null, and then comes its sync point.
                in_order(!std::exchange(results_ended_, true));
            } else if (PQresultStatus(next.get()) == PGRES_PIPELINE_SYNC) {
                in_order(std::exchange(results_ended_, false));
                answer(round_[answered_++], outcome_of(std::move(partial_)));
            } else {
                note_farewell(next.get());
                partial_ = std::move(next);
            }
        }
        return answered_ == round_.size();
    }

    /// The server has hung up, so what it said last, and then the end, are in the socket already.
    Async<> hear_hang_up() {
        PGconn* const connection = handle_.get();
        while (PQconsumeInput(connection)) {
            // Parsing hands what came to the notice receiver.
            static_cast<void>(PQisBusy(connection));
            co_await socket_.readable();
        }
        throw libpq_error(PQerrorMessage(connection));
    }

    /// Why the connection went: the server's own word when it said one before it went, else libpq's or the socket's.
    Error cause_of_loss(Error failure) {
        PGconn* const connection = handle_.get();
        // Once libpq knows that the connection is gone it reads no more, so what is left in its buffer comes at once.
        if (PQstatus(connection) == CONNECTION_BAD) {
            while (const ResultHandle rest{PQgetResult(connection)}) {
                note_farewell(rest.get());
            }
        }
        return farewell_ ? *farewell_ : std::move(failure);
    }

    /// From now on every statement fails: those of the round hear that they may have taken effect, and those still
    /// waiting that they never reached the server.
    void lose(const Error& cause) {
        std::deque<std::unique_ptr<Request>> waited;
        {
            const std::scoped_lock lock(mutex_);
            if (!lost_) {
                lost_ = cause;
            }
            waited.swap(waiting_);
            ended_.set();
        }
        for (std::unique_ptr<Request>& request : round_) {
            if (request) {
                answer(request, fail(interrupted(cause)));
            }
        }
        round_.clear();
        for (std::unique_ptr<Request>& request : waited) {
            answer(request, fail(unsent(cause)));
        }
        // Whichever thread lets the link go last, the socket has left this one's loop.
        socket_.detach();
    }

    /// The server says why before it ends the session: in answer to a statement, or in a notice between statements.
    void note_farewell(const PGresult* result) {
        if (!farewell_ && is_farewell(result)) {
            farewell_ = server_error(result);
        }
    }

    static void hear_notice(void* self, const PGresult* notice) { static_cast<Link*>(self)->note_farewell(notice); }

    /// Between turns nobody reads the socket, and no answer is due; what it can show then is the server hanging up.
    /// The watch has a copy of its own, made from ours rather than from libpq's, which a turn may be using.
    Async<> watch_for_hang_up(std::shared_ptr<Descriptor> stop) {
        const bool hung_up =
            co_await run_blocking([socket = duplicate(socket_.get()), stop] { return await_hang_up(socket, *stop); });
        if (!hung_up) {
            co_return;
        }
        const std::scoped_lock lock(mutex_);
        hung_up_ = true;
        // A turn reads what the server said last: one started here, or the one under way once its round is done.
        if (!serving_ && !lost_) {
            start_turn(&EventLoop::current());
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
    /// find no room, so they are taken in as they come, and, when `harvesting` those of a round, handed out too.
    Async<> flush(bool harvesting = false) {
        while (const int unsent = PQflush(handle_.get())) {
            check(unsent > 0);
            if (co_await socket_.readable_or_writable()) {
                check(PQconsumeInput(handle_.get()));
                if (harvesting) {
                    harvest();
                }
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
        ResultHandle result(PQgetResult(handle_.get()));
        if (result) {
            note_farewell(result.get());
        }
        co_return result;
    }

    // These belong to the turn.
    /// What the server said as it ended the session. Declared first, since libpq may tell it until the handle is gone.
    std::optional<Error> farewell_;
    Handle handle_;
    Pollable socket_;
    /// By statement text, which is a constant.
    std::unordered_map<std::string_view, std::string> prepared_names_;
    /// The statements being served, each until its caller has its answer.
    std::vector<std::unique_ptr<Request>> round_;
    /// Of a round sent together: how many are answered, the last result of the next one, and whether that was its last.
    std::size_t answered_ = 0;
    ResultHandle partial_;
    bool results_ended_ = false;

    std::mutex mutex_;
    std::deque<std::unique_ptr<Request>> waiting_;
    /// Whether a turn has started and not yet ended. While none has, only cleanups wait.
    bool serving_ = false;
    bool deserted_ = false;
    /// Whether the watch has seen the server hang up.
    bool hung_up_ = false;
    std::optional<Error> lost_;
    /// Where the driver runs, while it does.
    EventLoop* driver_loop_ = nullptr;
    /// Set once the client is gone and served, or the connection lost.
    Event ended_;
};

std::shared_ptr<Reply> submit(const std::shared_ptr<Link>& link, Command command) {
    // A client that has been moved from has no link.
    return link ? link->submit(std::move(command), /*is_cleanup=*/false) : std::make_shared<Reply>();
}

void submit_cleanup(const std::shared_ptr<Link>& link, Command command) {
    if (link) {
        link->submit(std::move(command), /*is_cleanup=*/true);
    }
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
