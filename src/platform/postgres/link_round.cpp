// How the link serves a round of statements: one alone, or several that go out together and are answered each at its
// own sync point, with each caller handed its answer as soon as it is in.
#include "platform/postgres/link.hpp"

#include <utility>
#include <variant>

namespace tallowick::postgres {
namespace {

void in_order(bool expected) {
    if (!expected) {
        throw Error("the server's answers came out of order");
    }
}

} // namespace

bool Link::is_prepared(const Request& request) const {
    const auto* statement = std::get_if<Statement>(&request.command);
    return statement && prepared_names_.contains(statement->sql.text());
}

/// Answers each caller of the round as soon as its answer is in.
Async<> Link::serve_round() {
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
Async<> Link::serve_together() {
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

/// Takes in the answers of the round that have come, without waiting, and gives each caller its own once its statement
/// has reached its sync point. Tells whether all have.
bool Link::harvest() {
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

void Link::check(bool sound) const {
    if (!sound) {
        throw libpq_error(PQerrorMessage(handle_.get()));
    }
}

Async<Result<Outcome>> Link::serve(const Batch& batch) {
    check(PQsendQuery(handle_.get(), batch.sql.c_str()));
    co_return co_await finish_exchange();
}

Async<Result<Outcome>> Link::serve(const Statement& statement) {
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

void Link::send_prepared(const std::string& name, const std::vector<Parameter>& parameters) {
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
Async<Result<Outcome>> Link::finish_exchange() {
    co_await flush();
    co_return co_await collect_results();
}

/// The server answers the first statements while the last are still going out, and stops reading while its answers
/// find no room, so they are taken in as they come, and, when `harvesting` those of a round, handed out too.
Async<> Link::flush(bool harvesting) {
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
Async<Result<Outcome>> Link::collect_results() {
    ResultHandle last;
    while (ResultHandle next = co_await next_result()) {
        last = std::move(next);
    }
    check(PQstatus(handle_.get()) == CONNECTION_OK);
    co_return outcome_of(std::move(last));
}

Async<ResultHandle> Link::next_result() {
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

} // namespace tallowick::postgres
