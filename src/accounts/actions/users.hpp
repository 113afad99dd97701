#pragma once

#include "accounts/actions/change.hpp"

#include <cstdint>
#include <string_view>

namespace tallowick::actions {

/// Inserts the user that `username` and `name` describe, with its personal room, and gives its id.
/// Whether the role may be given is the caller's to check.
Async<std::int64_t> create_user(postgres::Client& db, const Action& action, std::string_view password_hash,
                                std::string_view role);

Async<Changed> add_user(const Change& change);

// These act on the user `target`, whom the caller must be able to manage, and end all of that user's sessions.
Async<Changed> disable_user(const Change& change);
Async<Changed> enable_user(const Change& change);
Async<Changed> set_role(const Change& change);
Async<Changed> reset_password(const Change& change);

/// Acts on the caller, and ends every session but the calling one.
Async<Changed> change_password(const Change& change);

} // namespace tallowick::actions
