// Reads libpq's results into outcomes and the server's errors, and words the errors of a lost connection.
#include "platform/postgres/outcome.hpp"

#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "platform/postgres/client.hpp"

#include <string_view>

namespace tallowick::postgres {
namespace {

std::string_view field_of(const PGresult* result, int field) {
    const char* const value = PQresultErrorField(result, field);
    return value ? value : "";
}

} // namespace

Error libpq_error(const char* message) {
    return Error(std::string(trim(message ? message : "out of memory")));
}

Error server_error(const PGresult* result) {
    const char* const message = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    return libpq_error(message ? message : PQresultErrorMessage(result))
        .with_code(std::string(field_of(result, PG_DIAG_SQLSTATE)));
}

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

Error unsent(const Error& cause) {
    return Error("connection closed", cause).with_code(std::string(connection_does_not_exist));
}

Error interrupted(const Error& cause) {
    return Error("connection lost before the answer came", cause).with_code(std::string(connection_failure));
}

void answer(std::unique_ptr<Request>& request, Result<Outcome> outcome) {
    request->reply->outcome = std::move(outcome);
    request.reset();
}

} // namespace tallowick::postgres
