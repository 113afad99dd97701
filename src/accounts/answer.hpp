#pragma once

#include "accounts/error_codes.hpp"
#include "platform/http/response.hpp"
#include "platform/json/value.hpp"

namespace tallowick {

/// The code's status, and its word alone as plain text.
http::Response failure_answer(ErrorCode code);

/// The value of `work` as JSON, or the failure answer for its error.
Async<http::Response> answer_with(Async<json::Value> work);

} // namespace tallowick
