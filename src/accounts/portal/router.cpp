#include "accounts/portal/router.hpp"

#include "accounts/answer.hpp"
#include "accounts/dispatcher.hpp"
#include "accounts/portal/action_route.hpp"
#include "accounts/portal/agent_routes.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_question_size = 524'288;

/// A browser sends the cookie by itself, so a request must show that it comes from the hub's own page: another site
/// cannot set our header without a preflight, which the hub never grants.
std::optional<http::Response> portal_guard(const http::Request& request) {
    const http::Headers& headers = request.headers;
    if (headers.get("x-tallowick") == "portal" &&
        headers.get("sec-fetch-site").value_or("same-origin") == "same-origin" && !headers.get("authorization")) {
        return std::nullopt;
    }
    return failure_answer(codes::denied);
}

} // namespace

http::Router portal_router(const AccountsState& state) {
    const PortalCookie cookie(state.broker_address.ip);
    http::Router router;
    router.post("/v1/portal", std::bind_front(portal_route, state, cookie), max_action_size)
        .post("/v1/portal/nodes", std::bind_front(portal_nodes_route, state, cookie))
        .post("/v1/portal/ask", std::bind_front(portal_ask_route, state, cookie), max_question_size)
        .guard(portal_guard)
        .header("cache-control", "no-store");
    return router;
}

} // namespace tallowick
