#include "gui/account_call.hpp"
#include "gui/routes.hpp"
#include "platform/json/value.hpp"
#include "platform/runtime/task.hpp"
#include "room/directory_address.hpp"

#include <algorithm>

namespace tallowick {
namespace {

using json::Value;

constexpr const char* expired = "expired";

bool has_expired(const Result<Value>& answer) {
    return !answer && answer.error().message() == expired;
}

void require_session(const RoomConnection& room) {
    if (!room.accounts) {
        throw Error(expired);
    }
}

/// 0 for anything that is no room id or port.
std::uint16_t u16_at(const Value& value, std::string_view pointer) {
    return json::from_value<std::uint16_t>(json::find(value, pointer)).value_or(0);
}

/// The session's connection to the room that the hub's "info" shows it in.
RoomConnection in_reported_room(RoomConnection session, const Value& info) {
    session.room_id = u16_at(info, "/room");
    session.mqtt_port = u16_at(info, "/mqtt");
    session.room.clear();
    session.is_protected = false;
    for (const Value& entry : json::find(info, "/rooms")) {
        if (json::find(entry, "/id") == session.room_id) {
            session.room = json::find_string(entry, "/name").value_or("");
            session.is_protected = json::find(entry, "/kind") != "public";
            break;
        }
    }
    return session;
}

/// Ends an action that the hub has accepted: takes the console to the session's room, and gives the page's answer.
Async<Value> follow_session(const ConsoleState& state, RoomConnection& room, RoomConnection session,
                            std::string_view action, const Value& answer) {
    const Value info = action == "info" ? answer : co_await account_call(session, {.action = "info"});
    if (action == "login" || action == "join" || u16_at(info, "/room") != session.room_id) {
        co_await switch_console_room(state, room, in_reported_room(std::move(session), info));
    }
    // Nothing else of the first answer is passed on: that of "login" holds the session token.
    co_return Value{{"code", json::find(answer, "/code")}, {"info", info}};
}

Async<Value> sign_in(const ConsoleState& state, RoomConnection& room, const IdentityRequest& request) {
    if (room.accounts) {
        throw Error(sign_out_first);
    }
    RoomConnection session = directory_tls_client(unwrap(parse_directory_addr(request.server)));
    const Value answer = co_await account_call(session, request.command);
    auto token = json::find_string(answer, "/token");
    if (!token) {
        throw Error(account_offline);
    }
    session.token = *std::move(token);
    session.accounts = true;
    co_return co_await follow_session(state, room, std::move(session), "login", answer);
}

/// Returns to local mode. The hub forgets the agents when their heartbeats stop.
Async<Value> sign_out(const ConsoleState& state, RoomConnection& room) {
    const auto agents = co_await state.agents->lock();
    std::ranges::for_each(*agents, abandon_agent);
    room = directory_tls_client(room.directory);
    co_return Value{{"signedOut", true}};
}

/// Holds the room throughout, so that the console and the hub agree on the order in which the session moved.
Async<Value> account_action(ConsoleState state, IdentityRequest request) {
    const Action& action = request.command;
    const auto room = co_await state.room->write();
    if (action.action == "login") {
        co_return co_await sign_in(state, *room, request);
    }
    require_session(*room);

    Result<Value> answer = co_await attempt(account_call(*room, action));
    if (action.action == "logout" || has_expired(answer)) {
        Value signed_out = co_await sign_out(state, *room);
        if (!answer && !has_expired(answer)) {
            throw Error("localLogout");
        }
        co_return signed_out;
    }
    const Value accepted = unwrap(std::move(answer));
    co_return is_transcript_action(action) ? accepted
                                           : co_await follow_session(state, *room, *room, action.action, accepted);
}

/// Holds no lock while it waits for the hub: the run of a team set can take many minutes.
Async<Value> team_action(const ConsoleState& state, const Action& action) {
    const RoomConnection session = co_await current_room(state);
    require_session(session);
    Result<Value> answer = co_await attempt(account_call(session, action));
    if (has_expired(answer)) {
        const auto room = co_await state.room->write();
        // The user may have signed out, and in again, meanwhile.
        if (room->accounts && room->token == session.token) {
            co_return co_await sign_out(state, *room);
        }
    }
    co_return unwrap(std::move(answer));
}

} // namespace

Async<http::Response> console_account_proxy(const ConsoleState& state, const http::Request& request) {
    auto identity = http::read_json_body<IdentityRequest>(request);
    if (identity.command.action == "setup") {
        throw Error("denied");
    }
    if (is_team_action(identity.command)) {
        co_return http::json_response(co_await team_action(state, identity.command));
    }
    co_return http::json_response(co_await run_to_end(account_action(state, std::move(identity))));
}

} // namespace tallowick
