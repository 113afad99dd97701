#include "accounts/router.hpp"
#include "directory/serve.hpp"
#include "directory/static_directory.hpp"
#include "main/roads.hpp"
#include "platform/os/environment.hpp"

namespace tallowick {
namespace {

/// Accounts mode when there is a database, and static mode otherwise.
Async<http::Router> build_hub_router(const Cli::Hub& hub, IpAddress own_ip) {
    const Result<std::string> database_url = env_text("TALLOWICK_DATABASE_URL");
    if (!database_url) {
        co_return unwrap(build_static_directory(hub.rooms, hub.mqtt_port));
    }
    if (!hub.rooms.empty()) {
        throw Error("Account rooms are managed through the directory");
    }
    co_return co_await open_accounts_store(*database_url, {own_ip, hub.mqtt_port});
}

} // namespace

Async<> follow_road(const Cli& cli, const Cli::Hub& hub) {
    TcpListener listener = co_await bind_tcp(unwrap(parse_host_port(hub.listen ? to_string(*hub.listen) : cli.hub)));
    http::Router router = co_await build_hub_router(hub, listener.address().ip);
    co_await serve_directory(std::move(listener), std::move(router), hub.mqtt_port);
}

} // namespace tallowick
