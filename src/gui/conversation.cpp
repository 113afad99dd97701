/*
 * Reads and extends the shared feed, and runs turns that are recorded in it. Agents and the
 * outside participant both yield an Answer, so one helper can record either kind of turn. An
 * invited turn awaits its text from the bridge state, the same object that the inbox and reply
 * routes use.
 */
#include "gui/chat.hpp"
#include "gui/routes.hpp"
#include "platform/json/value.hpp"

namespace tallowick {
namespace {

constexpr const char* bridge_author = "Tallowick MCP / CLI";

BridgeState& enabled_bridge(const ConsoleState& state) {
    if (!state.bridge) {
        throw Error("bridgeDisabled");
    }
    return *state.bridge;
}

Async<Answer> outside_turn(const ConsoleState& state, const Chat& chat) {
    // Thrown inside the coroutine, so it reaches `bridge_turn` as a failed turn: an invitation
    // without a bridge still leaves a skipped line.
    BridgeState& bridge = enabled_bridge(state);
    co_return Answer{.node = "local", .text = co_await bridge.invite(unwrap(messages_to_prompt(chat)))};
}

/// One turn of the conversation, taken by an agent or by the outside participant. The speaker is pending while it
/// runs. It leaves one line in the feed, a skipped one if it fails, and none if it is abandoned.
Async<http::Response> bridge_turn(const ConsoleState& state, const std::string& speaker, Async<Answer> turn) {
    // Destroyed only after the line is appended, so a reader may briefly see both the line and the
    // pending speaker, but never a gap between them. Destroying an abandoned coroutine also
    // removes the speaker.
    const auto pending_speaker = state.feed->add_pending_speaker(speaker);
    // The failure is held as a value so that the skipped line can be written first; the `unwrap`
    // below then throws it on to the route.
    Result<Answer> answer = co_await attempt(std::move(turn));
    state.feed->append_line({.author = speaker, .text = answer ? answer->text : "", .skipped = !answer});
    co_return http::json_response(chat_completion_reply(speaker, unwrap(std::move(answer))));
}

} // namespace

http::Response console_feed(const ConsoleState& state, const http::Request& request) {
    return http::json_response(state.feed->read_feed(unwrap(cursor_from_query(request.query))));
}

http::Response console_feed_post(const ConsoleState& state, const http::Request& request) {
    auto line = http::read_json_body<Line>(request);
    if (!valid_line(line)) {
        throw Error(bridge_invalid);
    }
    state.feed->append_line(std::move(line));
    return http::json_response(true);
}

Async<http::Response> console_turn(const ConsoleState& state, const http::Request& request) {
    const auto chat = http::read_json_body<Chat>(request);
    // The turn refers to `chat` in this frame, so it must be awaited here and not handed off.
    co_return co_await bridge_turn(state, chat.model, agent_turn(state, chat));
}

Async<http::Response> console_bridge_ask(const ConsoleState& state, const http::Request& request) {
    const auto chat = http::read_json_body<Chat>(request);
    // Written before the turn starts, so the question precedes its answer in the feed. A chat that
    // makes no valid prompt throws here, with nothing recorded and no agent asked.
    state.feed->append_line({.author = bridge_author, .text = unwrap(messages_to_prompt(chat))});
    co_return co_await bridge_turn(state, chat.model, agent_turn(state, chat));
}

Async<http::Response> console_bridge_invite(const ConsoleState& state, const http::Request& request) {
    const auto chat = http::read_json_body<Chat>(request);
    co_return co_await bridge_turn(state, chat.model, outside_turn(state, chat));
}

http::Response console_bridge_inbox(const ConsoleState& state, const http::Request&) {
    return http::json_response(enabled_bridge(state).read_invitation());
}

http::Response console_bridge_reply(const ConsoleState& state, const http::Request& request) {
    auto reply = http::read_json_body<Reply>(request);
    unwrap(enabled_bridge(state).answer_invitation(std::move(reply)));
    return http::json_response(true);
}

} // namespace tallowick
