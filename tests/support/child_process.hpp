#pragma once

#include "platform/runtime/pollable.hpp"

#include <sys/types.h>

#include <string>
#include <vector>

namespace tallowick {

/// Another program, which is killed when this is destroyed.
class ChildProcess {
public:
    /// The first word is looked for on the PATH. Throws when the program cannot be started.
    explicit ChildProcess(std::vector<std::string> command);
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    /// The next line of its standard output and standard error, without the line end. Fails when there is no more.
    Async<std::string> read_line();

    /// Waits for the program to end, and fails with its unread output unless the status is 0.
    Async<> finish();

private:
    Async<bool> read_more();

    pid_t id_ = 0;
    Pollable output_{Descriptor()};
    std::string unread_;
};

} // namespace tallowick
