#pragma once

#include "accounts/actions/change.hpp"

// What any signed-in user may do about its own profile and sessions.
namespace tallowick::actions {

Async<Changed> logout(const Change& change);

/// Stores `name`, `email` and `avatar` as they were sent.
Async<Changed> edit_profile(const Change& change);

/// Ends the session `target`: one of the caller's own, or one of a user whom the caller can manage.
Async<Changed> revoke_session(const Change& change);

} // namespace tallowick::actions
