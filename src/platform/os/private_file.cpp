#include "platform/os/private_file.hpp"

#include "platform/os/file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace tallowick {
namespace {

Result<> move_file(const char* from, const char* to, IfPresent if_present) {
    const unsigned flags = if_present == IfPresent::fail ? RENAME_NOREPLACE : 0;
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, flags) == 0) {
        return {};
    }
    // Some file systems, such as NFS, don't know the flag. A link never replaces anything either.
    if (errno == EINVAL && flags != 0 && ::link(from, to) == 0) {
        ::unlink(from);
        return {};
    }
    return fail(os_error(errno));
}

} // namespace

Result<> write_private_file(const std::string& path, std::string_view content, IfPresent if_present) {
    std::string draft = std::filesystem::path(path).replace_filename(".draft-XXXXXX");
    // This creates the file with mode 0600.
    const Descriptor file(::mkostemp(draft.data(), O_CLOEXEC));
    if (!file) {
        return fail(os_error(errno));
    }
    Result<> outcome = write_all(file.get(), content);
    if (outcome) {
        outcome = move_file(draft.c_str(), path.c_str(), if_present);
    }
    if (!outcome) {
        ::unlink(draft.c_str());
    }
    return outcome;
}

} // namespace tallowick
