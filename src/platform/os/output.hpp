#pragma once

#include "platform/base/error.hpp"

#include <string_view>

// Lines are written whole and unbuffered, so those of different threads never mix.
namespace tallowick {

/// Writes a result and a line end on standard output.
Result<> print_line(std::string_view line);

/// Writes a diagnostic and a line end on standard error. There is nowhere to report a failure of that.
void print_diagnostic(std::string_view line);

} // namespace tallowick
