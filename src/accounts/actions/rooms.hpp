#pragma once

#include "accounts/actions/change.hpp"

namespace tallowick::actions {

/// Makes a room of `kind` called `name`, which the caller owns.
Async<Changed> create_room(const Change& change);

/// Moves the calling session into `room`. Its workers go offline until they register again.
Async<Changed> join_room(const Change& change);

} // namespace tallowick::actions
