#include "main/local_directory.hpp"

#include "directory/serve.hpp"
#include "directory/static_directory.hpp"
#include "platform/runtime/task.hpp"
#include "room/listing.hpp"

namespace tallowick {
namespace {

constexpr SocketAddress any_loopback_port{ipv4_loopback, 0};
constexpr int readiness_attempts = 50;
constexpr Duration readiness_pause = 40ms;

} // namespace

Async<std::string> start_local_directory() {
    TcpListener listener = unwrap(TcpListener::bind(any_loopback_port));
    const RoomConnection directory = directory_tls_client(to_string(listener.address()));
    const std::uint16_t mqtt_port = unwrap(TcpListener::bind(any_loopback_port)).address().port;

    http::Router router = unwrap(build_static_directory({"Demo:1"}, mqtt_port));
    spawn(serve_directory(std::move(listener), std::move(router), mqtt_port), Placement::any_thread);

    // If it never answers, the caller's own request reports why.
    for (int tries = 0; tries < readiness_attempts && !co_await attempt(fetch_rooms(directory)); ++tries) {
        co_await sleep_for(readiness_pause);
    }
    co_return directory.directory;
}

} // namespace tallowick
