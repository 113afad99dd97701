#pragma once

#include "platform/runtime/async.hpp"

#include <string>

namespace tallowick {

/// The text, or the whole report of the failure: lets one table hold both kinds of case.
inline Async<std::string> outcome_of(Async<std::string> call) {
    const Result<std::string> text = co_await attempt(std::move(call));
    co_return text ? *text : error_report(text.error());
}

} // namespace tallowick
