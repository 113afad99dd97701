#pragma once

#include "platform/os/file.hpp"

#include <sys/types.h>

#include <string>

namespace tallowick {

/// A throw-away PostgreSQL server, which runs for as long as this lives.
class PostgresCluster {
public:
    /// Waits until the server is ready; throws when it cannot be started.
    PostgresCluster();
    PostgresCluster(const PostgresCluster&) = delete;
    PostgresCluster& operator=(const PostgresCluster&) = delete;
    ~PostgresCluster();

    const std::string& url() const { return url_; }

private:
    pid_t script_ = 0;
    Descriptor lifeline_;
    std::string url_;
};

} // namespace tallowick
