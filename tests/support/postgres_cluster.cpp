#include "support/postgres_cluster.hpp"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tallowick {

PostgresCluster::PostgresCluster() {
    std::array<int, 2> ends{};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
        throw os_error(errno);
    }
    lifeline_ = Descriptor(ends[0]);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    std::string path = POSTGRES_CLUSTER_SCRIPT;
    const std::array<char*, 2> arguments{path.data(), nullptr};
    const int failure = ::posix_spawn(&script_, path.c_str(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (failure != 0) {
        throw os_error(failure);
    }

    while (!url_.ends_with('\n')) {
        std::array<char, 256> buffer{};
        const std::size_t count = unwrap(read_some(lifeline_.get(), buffer));
        if (count == 0) {
            throw Error("PostgreSQL did not start");
        }
        url_.append(buffer.data(), count);
    }
    url_.pop_back();
}

PostgresCluster::~PostgresCluster() {
    lifeline_ = {};
    ::waitpid(script_, nullptr, 0);
}

} // namespace tallowick
