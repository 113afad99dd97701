#pragma once

#include "gui/state.hpp"
#include "platform/http/request.hpp"
#include "platform/http/response.hpp"

// The guarded routes. An `Error` that one of them throws is answered with 400 and its message.
namespace tallowick {

// status.cpp: what the console can reach.
Async<http::Response> console_status(const ConsoleState& state, const http::Request& request);
Async<http::Response> console_models(const ConsoleState& state, const http::Request& request);

// launch.cpp: the local agents, and their providers' keys.
Async<http::Response> console_launch(const ConsoleState& state, const http::Request& request);
Async<http::Response> console_change(const ConsoleState& state, const http::Request& request);
http::Response console_auth(const http::Request& request);
http::Response console_login(const http::Request& request);

// rooms.cpp: the rooms of a static directory.
Async<http::Response> console_rooms(const http::Request& request);
Async<http::Response> console_join(const ConsoleState& state, const http::Request& request);

// identity.cpp: the session at a hub in accounts mode.
Async<http::Response> console_account_proxy(const ConsoleState& state, const http::Request& request);

// conversation.cpp: the feed, and the turns that are written into it.
http::Response console_feed(const ConsoleState& state, const http::Request& request);
http::Response console_feed_post(const ConsoleState& state, const http::Request& request);
Async<http::Response> console_turn(const ConsoleState& state, const http::Request& request);
Async<http::Response> console_bridge_ask(const ConsoleState& state, const http::Request& request);
Async<http::Response> console_bridge_invite(const ConsoleState& state, const http::Request& request);
http::Response console_bridge_inbox(const ConsoleState& state, const http::Request& request);
http::Response console_bridge_reply(const ConsoleState& state, const http::Request& request);

// jobs.cpp: work that leaves no trace in the feed.
Async<http::Response> console_chat_completions(const ConsoleState& state, const http::Request& request);
Async<http::Response> console_run(const ConsoleState& state, const http::Request& request);

} // namespace tallowick
