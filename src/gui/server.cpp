/*
 * Brings the console up in a fixed order: bind the port, make the token, start the agents, open
 * the bridge if asked, announce the address, and serve. Handlers share one feed, room and agent
 * list through the pointers in the state, which must be complete before the router is built.
 */
#include "gui/server.hpp"

#include "agents/setup.hpp"
#include "assets/routers.hpp"
#include "bridge/access_file.hpp"
#include "gui/guard.hpp"
#include "gui/routes.hpp"
#include "platform/crypto/random.hpp"
#include "platform/http/server.hpp"
#include "platform/os/browser.hpp"
#include "platform/os/output.hpp"
#include "platform/runtime/blocking.hpp"

namespace tallowick {
namespace {

http::Router console_router(const ConsoleState& state, const ConsoleGuardKeys& keys) {
    // Each handler stores its own copy of the state, so the router does not depend on the
    // reference. The copies share what the pointers lead to, but a bridge set afterwards would not
    // reach them.
    const auto with_state = [&state](auto handler) { return std::bind_front(handler, state); };
    http::Router router;
    router.post("/identity", with_state(console_account_proxy))
        .get("/feed", with_state(console_feed))
        .post("/feed", with_state(console_feed_post))
        .post("/turn", with_state(console_turn))
        .post("/bridge/ask", with_state(console_bridge_ask))
        .post("/bridge/invite", with_state(console_bridge_invite))
        .get("/bridge/inbox", with_state(console_bridge_inbox))
        .post("/bridge/reply", with_state(console_bridge_reply))
        .get("/status", with_state(console_status))
        .post("/rooms", console_rooms)
        .post("/join", with_state(console_join))
        .post("/launch", with_state(console_launch))
        .post("/auth", console_auth)
        .post("/login", console_login)
        .post("/change", with_state(console_change))
        .get("/v1/models", with_state(console_models))
        .post("/v1/chat/completions", with_state(console_chat_completions))
        .post("/run", with_state(console_run))
        .on_error([](const Error& error) { return http::text_response(400, error.message()); })
        .guard(std::bind_front(console_guard, keys));
    // The pages stay outside the guard: it is their script that sends the token.
    router.merge(console_pages_router()).merge(console_assets_router());
    return router;
}

Async<LocalAgents> start_agents(const RoomConnection& room, const std::vector<Config>& configs) {
    LocalAgents agents;
    for (const Config& config : configs) {
        // Agents are set up one after another. A failed setup ends the start, whereas a failed
        // publication only leaves that agent private.
        agents.push_back(make_local_agent(config, co_await setup_engine(room, config)));
        co_await publish_agent(room, agents.back());
    }
    co_return agents;
}

} // namespace

Async<> console_server(RoomConnection room, ConsoleSettings settings) {
    // Bound first, so that a port in use is reported before any model is loaded.
    TcpListener listener = unwrap(TcpListener::bind({ipv4_loopback, settings.port}));
    // Made anew at each start, so a page left open from an earlier run is refused.
    ConsoleGuardKeys keys{.console_token = random_hex128()};
    // The room is copied, not moved, because starting the agents still needs it.
    ConsoleState state{
        .feed = std::make_shared<ConversationFeed>(),
        .room = std::make_shared<RwLock<RoomConnection>>(room),
        .agents = std::make_shared<Mutex<LocalAgents>>(co_await start_agents(room, settings.gguf)),
    };

    if (settings.bridge_file) {
        // The port is read from the listener, not the settings: a setting of 0 lets the system
        // choose one, and the file must name the real port.
        const BridgeAccess access{listener.address().port, random_hex128()};
        // Runs off the async threads because it writes to disk. A failure ends the start before
        // any address is announced.
        unwrap(co_await run_blocking(std::bind_front(write_bridge_file, *settings.bridge_file, access)));
        // Set together with the bridge state, so the guard accepts the secret only when there is a
        // bridge to serve it.
        keys.bridge_secret = access.secret;
        state.bridge = std::make_shared<BridgeState>();
    }

    // The token rides in the fragment, which a browser keeps out of requests and referrers.
    const std::string address = fmt::format("http://{}/#{}", to_string(listener.address()), keys.console_token);
    unwrap(print_line("Local console " + address));
    if (settings.open_browser) {
        open_in_browser(address);
    }
    co_await http::serve(std::move(listener), console_router(state, keys));
}

} // namespace tallowick
