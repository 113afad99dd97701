/*
 * Writes lines to standard output and standard error, holding one mutex per stream until the line
 * is out.
 */
#include "platform/os/output.hpp"

#include "platform/os/file.hpp"

#include <unistd.h>

#include <mutex>

namespace tallowick {
namespace {

Result<> write_line(int descriptor, std::mutex& mutex, std::string_view line) {
    const std::scoped_lock lock(mutex);
    // The line end is joined on first, so one write can carry both.
    return write_all(descriptor, std::string(line) + '\n');
}

} // namespace

Result<> print_line(std::string_view line) {
    static std::mutex mutex;
    return write_line(STDOUT_FILENO, mutex, line);
}

void print_diagnostic(std::string_view line) {
    static std::mutex mutex;
    std::ignore = write_line(STDERR_FILENO, mutex, line);
}

} // namespace tallowick
