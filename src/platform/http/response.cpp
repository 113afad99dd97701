#include "platform/http/response.hpp"

#include <boost/beast/http/status.hpp>

namespace tallowick::http {

Response empty_response(unsigned status) {
    return {.status = status};
}

Response text_response(unsigned status, std::string text) {
    Response response = content_response("text/plain; charset=utf-8", std::move(text));
    response.status = status;
    return response;
}

Response content_response(std::string_view content_type, std::string content) {
    Response response{.body = std::move(content)};
    response.headers.add("content-type", content_type);
    return response;
}

std::string_view reason_phrase(unsigned status) {
    namespace beast = boost::beast::http;
    const beast::status known = beast::int_to_status(status);
    return known == beast::status::unknown ? std::string_view() : std::string_view(beast::obsolete_reason(known));
}

} // namespace tallowick::http
