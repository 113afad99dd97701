// What libpq's and the server's results mean to the caller of a statement, and what it hears when the connection goes.
#pragma once

#include "platform/base/c_handle.hpp"
#include "platform/postgres/request.hpp"

#include <libpq-fe.h>

#include <memory>

namespace tallowick::postgres {

using ResultHandle = CHandle<PGresult, PQclear>;

Error libpq_error(const char* message);

/// The server's refusal, with its SQLSTATE.
Error server_error(const PGresult* result);

/// Whether the server says with this error or notice that it ends the session: a FATAL or PANIC error, or the warning
/// of a server that stops at once (SQLSTATE class 57P).
bool is_farewell(const PGresult* result);

Result<Outcome> outcome_of(ResultHandle result);

/// What the caller of a statement that never reached the server hears once the connection is gone.
Error unsent(const Error& cause);

/// What the caller hears whose answer had not come in whole when the connection went.
Error interrupted(const Error& cause);

/// Gives the caller its outcome, and wakes it.
void answer(std::unique_ptr<Request>& request, Result<Outcome> outcome);

} // namespace tallowick::postgres
