#pragma once

#include "platform/base/error.hpp"

#include <string_view>

namespace tallowick {

/// All that a client ever learns of a failure.
struct ErrorCode {
    unsigned status;
    std::string_view word;

    bool operator==(const ErrorCode&) const = default;
};

namespace codes {
inline constexpr ErrorCode denied{403, "denied"};
inline constexpr ErrorCode expired{401, "expired"};
inline constexpr ErrorCode invalid_login{401, "invalidLogin"};
inline constexpr ErrorCode password_rules{400, "passwordRules"};
inline constexpr ErrorCode bad_input{400, "badInput"};
inline constexpr ErrorCode conflict{400, "conflict"};
inline constexpr ErrorCode slow_down{429, "slowDown"};
inline constexpr ErrorCode agent_busy{429, "agentBusy"};
inline constexpr ErrorCode agent_unavailable{404, "agentUnavailable"};
inline constexpr ErrorCode agent_failed{502, "agentFailed"};
inline constexpr ErrorCode db_error{503, "dbError"};
} // namespace codes

/// The error whose message is the code's word and nothing else.
Error refusal(ErrorCode code);

/// Throws the refusal unless the condition holds.
void require(bool condition, ErrorCode otherwise);

/// A refusal gives its own code, a duplicate that the store refused "conflict" with 409, and anything else "dbError".
ErrorCode error_status(const Error& error);

} // namespace tallowick
