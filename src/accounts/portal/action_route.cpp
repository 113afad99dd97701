/*
 * Runs account actions for a browser, turning its cookie into a bearer and the outcome into a JSON
 * answer. Sign-ins start without a bearer and end by setting the cookie; a sign-out clears it
 * whether or not it succeeds; other account actions clear it only when the session has expired.
 * Failures of a sign-in, and of transcript and team actions, are thrown past this code, so they
 * leave the cookie alone.
 */
#include "accounts/portal/action_route.hpp"

#include "accounts/answer.hpp"
#include "accounts/dispatcher.hpp"

namespace tallowick {
namespace {

constexpr std::string_view default_device = "Web";

/// `outcome` holds a `code` when the action made an invitation.
Async<http::Response> answer_with_info(const AccountsState& state, const http::Headers& bearer,
                                       const json::Value& outcome) {
    // Fetched after the action has run, so that the browser sees the account as it now stands.
    json::Value info = co_await account_dispatcher(state, bearer, {.action = "info"});
    co_return http::json_response(json::Value{{"info", std::move(info)}, {"code", json::find(outcome, "/code")}});
}

Async<http::Response> sign_in(const AccountsState& state, PortalCookie cookie, Action action) {
    if (action.device.empty()) {
        action.device = default_device;
    }
    const json::Value outcome = co_await account_dispatcher(state, {}, std::move(action));
    const auto& token = outcome.at("token").get_ref<const std::string&>();
    // The request's own cookies do not hold this token yet, so the bearer is built from it. A
    // failure here throws before the cookie is set.
    http::Response answer = co_await answer_with_info(state, bearer_headers(token), outcome);
    cookie.set(answer, token);
    co_return answer;
}

/// The browser forgets its token whatever becomes of the session.
Async<http::Response> sign_out(const AccountsState& state, PortalCookie cookie, const http::Headers& bearer,
                               Action action) {
    const Result<json::Value> outcome = co_await attempt(account_dispatcher(state, bearer, std::move(action)));
    // An expired session is as good as signed out, so both give the same success.
    const bool ended = outcome || error_status(outcome.error()) == codes::expired;
    http::Response answer =
        ended ? http::json_response(json::Value{{"signedOut", true}}) : failure_answer(error_status(outcome.error()));
    cookie.clear(answer);
    co_return answer;
}

Async<http::Response> act_on_account(const AccountsState& state, PortalCookie cookie, const http::Headers& bearer,
                                     const Action& action) {
    const Result<json::Value> outcome = co_await attempt(account_dispatcher(state, bearer, action));
    if (!outcome) {
        const ErrorCode code = error_status(outcome.error());
        http::Response answer = failure_answer(code);
        if (code == codes::expired) {
            cookie.clear(answer);
        }
        co_return answer;
    }
    // The outcome is already the info, so it is not fetched a second time.
    if (action.action == "info") {
        co_return http::json_response(json::Value{{"info", *outcome}});
    }
    co_return co_await answer_with_info(state, bearer, *outcome);
}

} // namespace

Async<http::Response> portal_route(const AccountsState& state, PortalCookie cookie, const http::Request& request) {
    auto action = http::read_json_body<Action>(request);
    if (action.action == "login" || action.action == "setup") {
        co_return co_await sign_in(state, cookie, std::move(action));
    }

    const http::Headers bearer = cookie.to_bearer(request.headers);
    if (action.action == "logout") {
        co_return co_await sign_out(state, cookie, bearer, std::move(action));
    }
    // These answer with their own outcome and no fresh info. Both checks read the action before it
    // is moved into the dispatcher.
    if (is_transcript_action(action) || is_team_action(action)) {
        co_return http::json_response(co_await account_dispatcher(state, bearer, std::move(action)));
    }
    co_return co_await act_on_account(state, cookie, bearer, action);
}

} // namespace tallowick
