#include "platform/http/request.hpp"

#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "platform/http/response.hpp"

namespace tallowick::http {
namespace {

bool is_json_type(std::string_view content_type) {
    const std::string type = to_ascii_lower(trim(content_type.substr(0, content_type.find(';'))));
    return type == "application/json" || (type.starts_with("application/") && type.ends_with("+json"));
}

} // namespace

std::uint16_t u16_parameter(const Request& request, std::string_view name) {
    const std::string& text = request.parameters.at(std::string(name));
    const auto number = parse_unsigned<std::uint16_t>(text);
    if (!number) {
        throw Refusal{400, fmt::format("Invalid URL: {} must be a number from 0 to 65535", name)};
    }
    return *number;
}

void detail::read_json_body(const Request& request, FunctionRef<void(json::Reader&)> read) {
    if (!is_json_type(request.headers.get("content-type").value_or(""))) {
        throw Refusal{415, "Expected request with `Content-Type: application/json`"};
    }
    if (!request.body) {
        throw Refusal{413, "The request body is too large"};
    }
    const auto outcome = json::read_document(*request.body, json::Source::text, read);
    if (outcome) {
        return;
    }
    const auto& [kind, path, message] = outcome.error();
    const std::string text = path.empty() ? message : path + ": " + message;
    if (kind == json::Fault::Kind::syntax) {
        throw Refusal{400, "Failed to parse the request body as JSON: " + text};
    }
    throw Refusal{422, "Failed to deserialize the JSON body into the target type: " + text};
}

} // namespace tallowick::http
