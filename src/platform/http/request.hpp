#pragma once

#include "platform/http/headers.hpp"
#include "platform/json/text.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tallowick::http {

/// What a handler is asked.
struct Request {
    std::string method;
    /// As sent, without the query.
    std::string path;
    /// What followed the "?", not decoded.
    std::string query;
    Headers headers;
    /// The decoded path segments that stood for the route's `{name}` segments.
    std::map<std::string, std::string, std::less<>> parameters;
    /// Nothing when it is longer than the route allows, and while guards run.
    std::optional<std::string> body;
};

/// A path parameter as a number. Throws a `Refusal` with 400.
std::uint16_t u16_parameter(const Request& request, std::string_view name);

namespace detail {
void read_json_body(const Request& request, FunctionRef<void(json::Reader&)> read);
} // namespace detail

/// The body as a record or a free value. Throws a `Refusal`: 415 for another content type, 413 for a body over the
/// route's limit, 400 for malformed JSON and 422 for JSON that is not a `T`.
template <class T>
T read_json_body(const Request& request) {
    T value{};
    detail::read_json_body(request, [&](json::Reader& reader) { read(reader, value); });
    return value;
}

} // namespace tallowick::http
