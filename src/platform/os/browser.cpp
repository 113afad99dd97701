/*
 * Starts the system's opener for an address as a separate process, with its standard streams on
 * /dev/null and higher descriptors closed. A failure to start is ignored, and the caller is not
 * told.
 */
#include "platform/os/browser.hpp"

#include "platform/base/scope_exit.hpp"
#include "platform/os/environment.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <thread>

namespace tallowick {
namespace {

std::string opener() {
    // Windows sets `SystemRoot`. Without it, the bare name is looked up in PATH by `posix_spawnp`.
    const auto windows_folder = env_bytes("SystemRoot");
    return windows_folder ? *windows_folder + "/explorer.exe" : "xdg-open";
}

} // namespace

void open_in_browser(std::string address) {
    posix_spawn_file_actions_t files;
    ::posix_spawn_file_actions_init(&files);
    const ScopeExit free_files([&] { ::posix_spawn_file_actions_destroy(&files); });
    for (const int standard : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        ::posix_spawn_file_actions_addopen(&files, standard, "/dev/null", O_RDWR, 0);
    }
    ::posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);

    // In a session of its own, the browser survives a Ctrl-C meant for us. Nor does it inherit what we ignore.
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    const ScopeExit free_attributes([&] { ::posix_spawnattr_destroy(&attributes); });
    sigset_t every_signal;
    ::sigfillset(&every_signal);
    ::posix_spawnattr_setsigdefault(&attributes, &every_signal);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF);

    std::string program = opener();
    // No shell is involved, so the address stays one argument whatever characters it holds. The
    // null ends the list.
    const std::array<char*, 3> arguments{program.data(), address.data(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, program.c_str(), &files, &attributes, arguments.data(), environ) == 0) {
        // An exited child stays a zombie until it is waited for. The detached thread does that
        // without holding up the caller, and copies `child` because this function returns first.
        std::thread([child] { ::waitpid(child, nullptr, 0); }).detach();
    }
}

} // namespace tallowick
