#pragma once

#include "platform/http/client.hpp"
#include "platform/json/value.hpp"

#include <optional>
#include <string>
#include <string_view>

// What the calls to local servers and to cloud providers have in common.
namespace tallowick {

/// A request whose answer is JSON with a model's text in it.
struct TextRequest {
    http::ClientRequest request;
    /// The JSON pointer of the text.
    std::string_view text_at;
};

inline constexpr std::string_view chat_completion_text = "/choices/0/message/content";

/// The model, and the prompt as the one user message.
json::Value chat_body(const std::string& model, const std::string& prompt);

/// Gives nothing when the answer has no string in the text's place.
Async<std::optional<std::string>> fetch_text(TextRequest call, Duration limit);

} // namespace tallowick
