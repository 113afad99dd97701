/*
 * Wraps a prompt as a chat body, and reduces an engine's JSON answer to the text at the place that
 * came along with the request.
 */
#include "agents/text_request.hpp"

namespace tallowick {

json::Value chat_body(const std::string& model, const std::string& prompt) {
    const json::Value message = {{"role", "user"}, {"content", prompt}};
    return {{"model", model}, {"messages", json::Value::array({message})}};
}

Async<std::optional<std::string>> fetch_text(TextRequest call, Duration limit) {
    const json::Value answer = co_await http::fetch_json<json::Value>(std::move(call.request).within(limit));
    co_return json::find_string(answer, call.text_at);
}

} // namespace tallowick
