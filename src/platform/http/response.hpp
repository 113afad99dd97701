#pragma once

#include "platform/http/headers.hpp"
#include "platform/json/text.hpp"
#include "platform/os/file.hpp"
#include "platform/runtime/stream.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick::http {

/// What a handler answers. The server adds the length and the date.
struct Response {
    unsigned status = 200;
    Headers headers;
    std::string body;
    /// Streamed in place of `body`.
    std::optional<RegularFile> file;
    /// When set, nothing is written: this is handed the connection, and the bytes already read beyond the request.
    std::move_only_function<Async<>(std::unique_ptr<Stream>, std::string)> takeover;
};

/// Thrown by a handler, or by what it calls, to answer with a status and a plain text. It is no `Error`, so it passes
/// a router's `on_error`.
struct Refusal {
    unsigned status;
    std::string text;
};

Response empty_response(unsigned status);
Response text_response(unsigned status, std::string text);
Response content_response(std::string_view content_type, std::string content);

template <class T>
Response json_response(const T& value) {
    return content_response("application/json", json::to_text(value));
}

/// "Not Found" for 404; empty for an unknown status.
std::string_view reason_phrase(unsigned status);

} // namespace tallowick::http
