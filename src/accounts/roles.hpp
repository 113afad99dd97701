#pragma once

#include "accounts/session.hpp"

#include <string_view>

namespace tallowick {

inline bool is_admin(const ActiveSession& caller) {
    return caller.role == "admin" || caller.role == "root";
}

/// Whether the caller may act on a user who has `role`, or give it to somebody: only on roles below its own.
inline bool can_manage(const ActiveSession& caller, std::string_view role) {
    return is_admin(caller) && role != "root" && role != caller.role;
}

} // namespace tallowick
