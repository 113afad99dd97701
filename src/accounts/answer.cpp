#include "accounts/answer.hpp"

namespace tallowick {

http::Response failure_answer(ErrorCode code) {
    return http::text_response(code.status, std::string(code.word));
}

Async<http::Response> answer_with(Async<json::Value> work) {
    const Result<json::Value> value = co_await attempt(std::move(work));
    co_return value ? http::json_response(*value) : failure_answer(error_status(value.error()));
}

} // namespace tallowick
