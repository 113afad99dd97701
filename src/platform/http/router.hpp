#pragma once

#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tallowick::http {

inline constexpr std::size_t default_body_limit = 2 * 1024 * 1024;

using PlainHandler = std::function<Response(const Request&)>;
using AsyncHandler = std::function<Async<Response>(const Request&)>;

/// Called on any thread, and for several requests at once. One that waits is cancelled when its client hangs up.
/// Give it its state with `std::bind_front`: the router outlives every call.
using Handler = std::variant<PlainHandler, AsyncHandler>;

/// Sees a request before its body is read, and refuses it by giving an answer.
using Guard = std::function<std::optional<Response>(const Request&)>;

using ErrorHandler = std::function<Response(const Error&)>;

struct Route {
    std::string method;
    std::vector<std::string> segments;
    Handler handler;
    std::size_t body_limit = default_body_limit;
    std::vector<Guard> guards;
    Headers answer_headers;
    ErrorHandler on_error;
};

/// Maps a method and a path to a handler. In a pattern such as "/v1/{room}/nodes", a name in braces stands for any one
/// segment. The path is matched first, literal segments winning, and then the method; GET also serves HEAD.
class Router {
public:
    Router& get(std::string_view pattern, Handler handler);
    Router& post(std::string_view pattern, Handler handler, std::size_t body_limit = default_body_limit);

    Router& merge(Router other);
    Router& nest(std::string_view prefix, Router other);

    // These apply to the routes added so far, their answer to a wrong method included.

    /// Runs ahead of the guards that they already have.
    Router& guard(const Guard& guard);
    /// Set on every answer, refusals too.
    Router& header(std::string_view name, std::string_view value);
    /// Answers an `Error` thrown by a handler that has nothing for that yet. Without any, the answer is 500.
    Router& on_error(const ErrorHandler& handler);

    struct Match {
        /// Null when no route has the path.
        const Route* route = nullptr;
        /// The answer, when the request is not to reach the route's handler.
        std::optional<Response> refusal;
    };

    /// Finds the route, fills in the request's parameters and runs the guards.
    Match admit(Request& request) const;

private:
    Router& add(std::string_view method, std::string_view pattern, Handler handler, std::size_t body_limit);

    std::vector<Route> routes_;
};

} // namespace tallowick::http
