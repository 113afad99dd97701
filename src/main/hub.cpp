#include "directory/serve.hpp"
#include "directory/static_directory.hpp"
#include "main/roads.hpp"

namespace tallowick {

Async<> follow_road(const Cli& cli, const Cli::Hub& hub) {
    TcpListener listener = co_await bind_tcp(unwrap(parse_host_port(hub.listen ? to_string(*hub.listen) : cli.hub)));
    http::Router router = unwrap(build_static_directory(hub.rooms, hub.mqtt_port));
    co_await serve_directory(std::move(listener), std::move(router), hub.mqtt_port);
}

} // namespace tallowick
