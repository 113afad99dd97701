#pragma once

#include "platform/http/router.hpp"

#include <optional>
#include <string>

namespace tallowick {

/// The routes of one static room, with a freshly drawn token. `credentials` is "user:password"; none leaves it open.
http::Router directory_router(std::optional<std::string> credentials);

} // namespace tallowick
