/*
 * Keeps a flat list of routes and picks one for a request. Patterns and paths are split at slashes
 * and compared segment by segment; the routes of the best pattern become candidates, and the
 * method then chooses among them. The building calls change the routes held at that moment, so
 * their order matters. Admitting a request leaves the router unchanged and writes only to the
 * request, and the route pointer it returns points into the router's own list.
 */
#include "platform/http/router.hpp"

#include "platform/base/hex.hpp"
#include "platform/base/text.hpp"

#include <algorithm>

namespace tallowick::http {
namespace {

using Segments = std::vector<std::string_view>;

bool is_parameter(std::string_view segment) {
    return segment.starts_with('{');
}

bool fits(const Route& route, const Segments& path) {
    // Ranges of different length are never equal, so a parameter stands for exactly one segment.
    // It must not be empty either: "/v1//nodes" does not fit "/v1/{room}/nodes".
    return std::ranges::equal(route.segments, path, [](std::string_view wanted, std::string_view given) {
        return is_parameter(wanted) ? !given.empty() : wanted == given;
    });
}

/// Of two routes that fit one path: whether `a` has a literal at the first place where they differ.
bool is_more_literal(const Route* a, const Route* b) {
    // Both sides are reduced to "is this a parameter", and false sorts before true. For the path
    // "/a/b", "/a/{x}" therefore beats "/{y}/b", because the first difference is at "a" against
    // "{y}". Parameter names play no part.
    return std::ranges::lexicographical_compare(a->segments, b->segments, {}, is_parameter, is_parameter);
}

/// The routes, one for each method, of the pattern that fits best.
std::vector<const Route*> routes_of(const std::vector<Route>& routes, const Segments& path) {
    std::vector<const Route*> found;
    for (const Route& route : routes) {
        if (fits(route, path)) {
            found.push_back(&route);
        }
    }
    if (found.size() > 1) {
        const Route* best = std::ranges::min(found, is_more_literal);
        // What stays has its literals in the same places as the best route and fits the same path,
        // so it is the same pattern apart from parameter names.
        std::erase_if(found, [best](const Route* route) { return is_more_literal(best, route); });
    }
    return found;
}

Response wrong_method(const std::vector<const Route*>& routes) {
    std::string allowed;
    for (const Route* route : routes) {
        allowed += allowed.empty() ? "" : ",";
        allowed += route->method == "GET" ? "GET,HEAD" : route->method;
    }
    return {.status = 405, .headers = {{"allow", allowed}}};
}

} // namespace

Router& Router::get(std::string_view pattern, Handler handler) {
    return add("GET", pattern, std::move(handler), default_body_limit);
}

Router& Router::post(std::string_view pattern, Handler handler, std::size_t body_limit) {
    return add("POST", pattern, std::move(handler), body_limit);
}

Router& Router::add(std::string_view method, std::string_view pattern, Handler handler, std::size_t body_limit) {
    const Segments segments = split(pattern, '/');
    routes_.push_back(
        {std::string(method), {segments.begin(), segments.end()}, std::move(handler), body_limit, {}, {}, {}});
    return *this;
}

Router& Router::merge(Router other) {
    std::ranges::move(other.routes_, std::back_inserter(routes_));
    return *this;
}

Router& Router::nest(std::string_view prefix, Router other) {
    const Segments outer = split(prefix, '/');
    for (Route& route : other.routes_) {
        // Both begin with the empty segment before their first slash.
        route.segments.insert(route.segments.begin() + 1, outer.begin() + 1, outer.end());
    }
    return merge(std::move(other));
}

Router& Router::guard(const Guard& guard) {
    for (Route& route : routes_) {
        route.guards.insert(route.guards.begin(), guard);
    }
    return *this;
}

Router& Router::header(std::string_view name, std::string_view value) {
    for (Route& route : routes_) {
        route.answer_headers.set(name, value);
    }
    return *this;
}

Router& Router::on_error(const ErrorHandler& handler) {
    for (Route& route : routes_) {
        if (!route.on_error) {
            route.on_error = handler;
        }
    }
    return *this;
}

Router::Match Router::admit(Request& request) const {
    const Segments path = split(request.path, '/');
    const std::vector<const Route*> candidates = routes_of(routes_, path);
    if (candidates.empty()) {
        return {nullptr, empty_response(404)};
    }
    const std::string_view method = request.method == "HEAD" ? "GET" : std::string_view(request.method);
    const auto served = std::ranges::find(candidates, method, &Route::method);
    // With no route for the method, the first candidate still lends its parameters, guards and
    // answer headers. The guards thus run before the 405, and a client they refuse does not get
    // the list of methods.
    const Route* route = served == candidates.end() ? candidates.front() : *served;

    for (std::size_t index = 0; index < path.size(); ++index) {
        if (const std::string& segment = route->segments[index]; is_parameter(segment)) {
            // The braces are cut off, so "{room}" is stored under "room". Decoding comes after the
            // split, which keeps "a%2Fb" a single segment with the value "a/b". It also comes
            // before the guards, which can therefore read the parameters.
            request.parameters[segment.substr(1, segment.size() - 2)] = percent_decode(path[index]);
        }
    }
    for (const Guard& guard : route->guards) {
        if (auto refusal = guard(request)) {
            return {route, std::move(refusal)};
        }
    }
    return {route, served == candidates.end() ? std::optional(wrong_method(candidates)) : std::nullopt};
}

} // namespace tallowick::http
