#pragma once

#include "platform/base/error.hpp"

#include <cstddef>
#include <functional>

namespace tallowick {

/// Calls `job` on a thread whose stack has that size, waits for it, and throws what it threw.
/// Only the part of the stack that is used takes memory.
Result<> call_with_stack(std::size_t stack_size, std::function<void()> job);

} // namespace tallowick
