#include "platform/http/connection_pool.hpp"

#include <algorithm>

namespace tallowick::http {
namespace {

constexpr std::size_t max_idle = 32;
/// Shorter than the 30 seconds after which our own server hangs up.
constexpr Duration idle_limit = 20s;

} // namespace

std::unique_ptr<Socket> ConnectionPool::take(const Url& url) {
    const std::scoped_lock lock(mutex_);
    std::erase_if(idle_, [stale = Clock::now() - idle_limit](const Idle& idle) { return idle.since < stale; });
    for (auto idle = idle_.end(); idle != idle_.begin();) {
        --idle;
        if (idle->secure == url.secure && idle->authority == url.authority) {
            auto socket = std::move(idle->socket);
            idle = idle_.erase(idle);
            if (socket->is_silent()) {
                return socket;
            }
        }
    }
    return nullptr;
}

void ConnectionPool::give_back(const Url& url, std::unique_ptr<Socket> socket) {
    socket->detach();
    const std::scoped_lock lock(mutex_);
    if (idle_.size() == max_idle) {
        idle_.erase(idle_.begin());
    }
    idle_.push_back({url.secure, url.authority, Clock::now(), std::move(socket)});
}

} // namespace tallowick::http
