#pragma once

#include "platform/base/error.hpp"

#include <optional>
#include <string>

namespace tallowick {

/// Standard input as lines of text, of any length.
class LineInput {
public:
    /// The next line without its LF or CR LF, or nothing at the end. Fails for a line that is not UTF-8.
    /// This waits for the writer: from a task, call it through `run_blocking`.
    Result<std::optional<std::string>> next();

private:
    std::string unread_;
    bool at_end_ = false;
};

} // namespace tallowick
