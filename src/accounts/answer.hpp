#pragma once

#include "accounts/error_codes.hpp"
#include "platform/http/response.hpp"

namespace tallowick {

/// The code's status, and its word alone as plain text.
http::Response failure_answer(ErrorCode code);

} // namespace tallowick
