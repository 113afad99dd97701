#pragma once

#include "platform/runtime/async.hpp"

#include <string>

namespace tallowick {

/// Serves the Model Context Protocol on standard input and output, one message at a time, until the input ends.
/// Each tool call goes to the console that the access file names at that moment.
Async<> bridge_stdio(std::string file);

} // namespace tallowick
