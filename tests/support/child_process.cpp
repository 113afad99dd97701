#include "support/child_process.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>

namespace tallowick {

ChildProcess::ChildProcess(std::vector<std::string> command) {
    std::array<int, 2> ends{};
    if (::pipe2(ends.data(), O_CLOEXEC) != 0) {
        throw os_error(errno);
    }
    const Descriptor child_end(ends[1]);
    output_ = Pollable(Descriptor(ends[0]));
    ::fcntl(output_.get(), F_SETFL, O_NONBLOCK);

    std::vector<char*> arguments(command.size() + 1);
    std::ranges::transform(command, arguments.begin(), [](std::string& word) { return word.data(); });
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, child_end.get(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, child_end.get(), STDERR_FILENO);
    const int failure = ::posix_spawnp(&id_, arguments.front(), &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failure != 0) {
        throw Error(fmt::format("cannot start {}: {}", command.front(), os_error(failure).message()));
    }
}

ChildProcess::~ChildProcess() {
    if (id_ != 0) {
        ::kill(id_, SIGKILL);
        ::waitpid(id_, nullptr, 0);
    }
}

Async<std::string> ChildProcess::read_line() {
    while (!unread_.contains('\n')) {
        if (!co_await read_more()) {
            throw Error("the program wrote no further line");
        }
    }
    std::string line = unread_.substr(0, unread_.find('\n'));
    unread_.erase(0, line.size() + 1);
    co_return line;
}

Async<> ChildProcess::finish() {
    while (co_await read_more()) {
    }
    int status = 0;
    ::waitpid(std::exchange(id_, 0), &status, 0);
    if (status != 0) {
        throw Error(fmt::format("the program failed: {}", unread_));
    }
}

Async<bool> ChildProcess::read_more() {
    std::array<char, 4096> buffer{};
    const std::size_t count = co_await output_.read_some(buffer);
    unread_.append(buffer.data(), count);
    co_return count > 0;
}

} // namespace tallowick
