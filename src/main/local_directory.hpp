#pragma once

#include "platform/runtime/async.hpp"

#include <string>

namespace tallowick {

/// Starts a static directory with the one room "Demo:1" on two free loopback ports, to run until the process ends.
/// Waits a while for it to answer, and gives its address.
Async<std::string> start_local_directory();

} // namespace tallowick
