#pragma once

#include "platform/json/codec.hpp"
#include "platform/runtime/async.hpp"

#include <string>
#include <string_view>

namespace tallowick {

/// Calls "models", "ask", "inbox" or "reply" on the console that the access file names, and gives its answer.
/// The file is read at every call, so a console that has restarted is found again.
Async<json::Value> bridge_request(const std::string& file, std::string_view tool, const json::Value& arguments);

} // namespace tallowick
