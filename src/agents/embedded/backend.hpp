#pragma once

#include "platform/base/error.hpp"

namespace tallowick {

/// Starts llama.cpp, silenced, on the first call. Every later call gives that same outcome.
Result<> llama_backend();

} // namespace tallowick
