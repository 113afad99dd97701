#pragma once

#include "platform/http/socket.hpp"
#include "platform/http/url.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tallowick::http {

/// Idle keep-alive connections, for tasks on any thread.
class ConnectionPool {
public:
    /// The most recently used connection to that server which it has not closed meanwhile, or null.
    std::unique_ptr<Socket> take(const Url& url);
    void give_back(const Url& url, std::unique_ptr<Socket> socket);

private:
    struct Idle {
        bool secure;
        std::string authority;
        Instant since;
        std::unique_ptr<Socket> socket;
    };

    std::mutex mutex_;
    /// Oldest first.
    std::vector<Idle> idle_;
};

} // namespace tallowick::http
