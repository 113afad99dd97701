/*
 * Cuts standard input into lines, keeping what was read past a line end for the next call.
 */
#include "platform/os/line_input.hpp"

#include "platform/base/text.hpp"
#include "platform/os/file.hpp"

#include <unistd.h>

#include <array>

namespace tallowick {

Result<std::optional<std::string>> LineInput::next() {
    std::size_t line_end = unread_.find('\n');
    while (line_end == std::string::npos && !at_end_) {
        std::array<char, 8192> buffer{};
        const auto count = read_some(STDIN_FILENO, buffer);
        if (!count) {
            return fail(count.error());
        }
        at_end_ = *count == 0;
        unread_.append(buffer.data(), *count);
        // Only new bytes are searched: with 100 held and 20 added, from 100 on.
        line_end = unread_.find('\n', unread_.size() - *count);
    }
    if (unread_.empty()) {
        return std::nullopt;
    }

    std::string line = unread_.substr(0, line_end);
    // Without a last LF, the line is all that is left, and `erase` clamps the extra 1.
    unread_.erase(0, line.size() + 1);
    if (line_end != std::string::npos && line.ends_with('\r')) {
        line.pop_back();
    }
    if (!is_utf8(line)) {
        return fail("The input is not valid UTF-8");
    }
    return line;
}

} // namespace tallowick
