#include "platform/postgres/connection.hpp"

#include "platform/base/c_handle.hpp"
#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "platform/runtime/blocking.hpp"
#include "platform/runtime/pollable.hpp"

#include <libpq-fe.h>

#include <fcntl.h>

#include <array>
#include <cerrno>
#include <unordered_map>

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

/// libpq closes its descriptor when it fails, so the event loop gets one of its own.
Descriptor duplicate_socket(const Handle& handle) {
    Descriptor copy(::fcntl(PQsocket(handle.get()), F_DUPFD_CLOEXEC, 0));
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

} // namespace

/// Two coroutines on one thread: one reads whatever the server sends, the other serves requests. A statement that the
/// server refuses is a `Result` here; only the loss of the connection is thrown.
class Connection::Driver {
public:
    Driver(Handle handle, std::shared_ptr<Requests> requests)
        : handle_(std::move(handle)), socket_(duplicate_socket(handle_)), requests_(std::move(requests)) {}

    Async<> run() {
        input_arrived_.emplace();
        co_await race(serve_requests(), read_input());
    }

private:
    void check(bool sound) const {
        if (!sound) {
            throw libpq_error(PQerrorMessage(handle_.get()));
        }
    }

    Async<> read_input() {
        for (;;) {
            co_await socket_.readable();
            check(PQconsumeInput(handle_.get()));
            input_arrived_->wake();
        }
    }

    Async<> serve_requests() {
        while (const std::unique_ptr<Request> request = co_await requests_->pop()) {
            request->reply->outcome =
                co_await std::visit([this](const auto& command) { return serve(command); }, request->command);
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

    /// Sends what libpq has queued and collects every result. The last one counts: the server stops at a failure.
    Async<Result<Outcome>> finish_exchange() {
        while (const int unsent = PQflush(handle_.get())) {
            check(unsent > 0);
            co_await socket_.writable();
        }
        ResultHandle last;
        while (ResultHandle next = co_await next_result()) {
            last = std::move(next);
        }
        check(PQstatus(handle_.get()) == CONNECTION_OK);
        co_return outcome_of(std::move(last));
    }

    Async<ResultHandle> next_result() {
        while (PQisBusy(handle_.get())) {
            co_await input_arrived_->wait();
        }
        co_return ResultHandle(PQgetResult(handle_.get()));
    }

    Handle handle_;
    Pollable socket_;
    std::shared_ptr<Requests> requests_;
    /// Made on the driving thread.
    std::optional<Wakeup> input_arrived_;
    /// By statement text, which is a constant.
    std::unordered_map<std::string_view, std::string> prepared_names_;
};

Connection::Connection(std::unique_ptr<Driver> driver) : driver_(std::move(driver)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection::~Connection() = default;

Async<> Connection::drive() {
    // However this ends, the driver goes, and with it the socket and every request still queued.
    const std::unique_ptr<Driver> driver = std::move(driver_);
    co_await driver->run();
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
    const auto requests = std::make_shared<Requests>();
    co_return Connected{Client(requests),
                        Connection(std::make_unique<Connection::Driver>(std::move(handle), requests))};
}

} // namespace tallowick::postgres
