#pragma once

#include "platform/json/text.hpp"
#include "platform/os/output.hpp"

namespace tallowick {

/// Writes a subcommand's result on standard output, as JSON that people can read too.
Result<> print_result(const auto& result) {
    return print_line(json::to_text(result, json::Form::pretty));
}

} // namespace tallowick
