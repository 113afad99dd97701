/*
 * Makes refusals and recognises them again. A refusal is an ordinary Error that holds a code's
 * word, and error_status finds the code by that word, so no two codes in its list may share one.
 */
#include "accounts/error_codes.hpp"

#include "platform/postgres/client.hpp"

namespace tallowick {

Error refusal(ErrorCode code) {
    return Error(std::string(code.word));
}

void require(bool condition, ErrorCode otherwise) {
    if (!condition) {
        throw refusal(otherwise);
    }
}

ErrorCode error_status(const Error& error) {
    using namespace codes;
    for (const ErrorCode& code : {denied, expired, invalid_login, password_rules, bad_input, conflict, slow_down,
                                  agent_busy, agent_unavailable, agent_failed}) {
        if (error.message() == code.word) {
            return code;
        }
    }
    // The word "conflict" thus has two statuses: 400 from a refusal, 409 when the store reports a
    // duplicate.
    return error.code() == postgres::unique_violation ? ErrorCode{409, conflict.word} : db_error;
}

} // namespace tallowick
