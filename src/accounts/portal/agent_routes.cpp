/*
 * Lists the online workers of the browser's room and puts a question to one of them. Both routes
 * find the room through the session's joined row and never take it from the request. Asking runs
 * in two stages: the worker is chosen under the store's lock, and the lock is given up before the
 * broker is used.
 */
#include "accounts/portal/agent_routes.hpp"

#include "accounts/answer.hpp"
#include "accounts/node_registry.hpp"
#include "accounts/relay.hpp"
#include "accounts/session.hpp"
#include "platform/json/value.hpp"
#include "records/action.hpp"

namespace tallowick {
namespace {

Async<std::uint16_t> joined_room(postgres::Client& db, const http::Headers& bearer) {
    const ActiveSession caller = co_await session_by_digest(db, unwrap(bearer_digest(bearer)));
    const auto row = co_await db.query_optional("SELECT room_id FROM tw_access WHERE sid=$1 AND joined", caller.sid);
    // A live session that has joined no room is denied.
    require(row.has_value(), codes::denied);
    co_return static_cast<std::uint16_t>(row->integer(0));
}

struct ChosenWorker {
    std::uint16_t room = 0;
    std::string instance;
};

Async<ChosenWorker> choose_worker(Store& store, const http::Headers& bearer, const Question& question) {
    const auto db = co_await store.lock();
    const std::uint16_t room = co_await joined_room(*db, bearer);
    // Ranks by the share of slots in use, with the name to break ties: 1 of 4 busy (0.25) goes
    // before 1 of 2 (0.5). Without the cast, integer division would make both 0. A null instance
    // leaves the choice open to all workers of the model.
    const auto row = co_await db->query_optional(
        "SELECT instance FROM tw_online WHERE room_id=$1 AND model=$2 AND ($3::text IS NULL OR instance=$3) "
        "ORDER BY busy::float/slots,name LIMIT 1",
        room, question.model, question.instance);
    require(row.has_value(), codes::agent_unavailable);
    co_return ChosenWorker{room, row->text(0)};
}

} // namespace

Async<http::Response> portal_nodes_route(const AccountsState& state, PortalCookie cookie,
                                         const http::Request& request) {
    const auto db = co_await state.store->lock();
    const std::uint16_t room = co_await joined_room(*db, cookie.to_bearer(request.headers));
    co_return http::json_response(co_await online_agents(*db, room, Profiles::listed));
}

Async<http::Response> portal_ask_route(const AccountsState& state, PortalCookie cookie, const http::Request& request) {
    const auto question = http::read_json_body<Question>(request);
    require(valid_prompt(question.prompt), codes::bad_input);

    const http::Headers bearer = cookie.to_bearer(request.headers);
    // The lock ends with this call. `ask_agent_via_broker` takes it again for the ticket, so it
    // must not be held here.
    const auto [room, instance] = co_await choose_worker(*state.store, bearer, question);
    Task task{.role = question.role, .model = question.model, .prompt = question.prompt, .instance = instance};
    const auto answer = co_await ask_agent_via_broker(state, bearer, std::move(task), room);
    if (!answer) {
        co_return failure_answer(answer.error());
    }
    co_return http::json_response(json::Value{{"node", answer->node}, {"text", answer->text}});
}

} // namespace tallowick
