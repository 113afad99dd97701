/*
 * Turns an error code into the plain HTTP response that a client gets for it.
 */
#include "accounts/answer.hpp"

namespace tallowick {

http::Response failure_answer(ErrorCode code) {
    return http::text_response(code.status, std::string(code.word));
}

} // namespace tallowick
