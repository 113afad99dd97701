/*
 * Wraps POSIX open, read and write so that a failure comes back as a `Result` made from `errno`.
 * An owned descriptor is closed when its owner goes. Reading a whole file repeats single reads
 * until one gives 0 bytes.
 */
#include "platform/os/file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace tallowick {

Descriptor::~Descriptor() {
    if (number_ >= 0) {
        ::close(number_);
    }
}

Result<RegularFile> open_regular_file(const std::string& path) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status{};
    // `fstat` is skipped when the open failed, so `errno` still tells of the open.
    if (!file || ::fstat(file.get(), &status) != 0) {
        return fail(os_error(errno));
    }
    if (!S_ISREG(status.st_mode)) {
        return fail("Not a regular file");
    }
    return RegularFile{std::move(file), static_cast<std::uint64_t>(status.st_size)};
}

Result<std::size_t> read_some(int descriptor, std::span<char> buffer) {
    // A read that a signal interrupts is made again, not reported as EINTR.
    const ssize_t count = TEMP_FAILURE_RETRY(::read(descriptor, buffer.data(), buffer.size()));
    if (count < 0) {
        return fail(os_error(errno));
    }
    return static_cast<std::size_t>(count);
}

Result<> write_all(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t count = TEMP_FAILURE_RETRY(::write(descriptor, bytes.data(), bytes.size()));
        if (count < 0) {
            return fail(os_error(errno));
        }
        // A write may take only a part: when 4096 of 10000 bytes went out, the next pass sends the
        // other 5904.
        bytes.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

Result<std::string> read_file(const std::string& path) {
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file) {
        return fail(os_error(errno));
    }
    std::string content;
    std::array<char, 16384> buffer{};
    for (;;) {
        const auto count = read_some(file.get(), buffer);
        if (!count) {
            return fail(count.error());
        }
        if (*count == 0) {
            return content;
        }
        content.append(buffer.data(), *count);
    }
}

} // namespace tallowick
