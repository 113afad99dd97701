#pragma once

#include "platform/http/router.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick {

/// The routes of a hub with a fixed list of rooms, each given as "NAME:ID"; no entry stands for "General:1".
/// A room is guarded when the variable `TALLOWICK_AUTH_<ID>` holds "user:password".
Result<http::Router> build_static_directory(std::vector<std::string> entries, std::uint16_t mqtt_port);

} // namespace tallowick
