#pragma once

#include "accounts/actions/change.hpp"

#include <string>

// The members of private and invitation rooms. The owner manages them all; a moderator manages those below it.
namespace tallowick::actions {

struct ManagedRoom {
    std::string kind;
    /// Otherwise the caller is a moderator.
    bool owned = false;
};

/// The action's `room`. Fails with "denied" unless the caller owns or moderates it.
Async<ManagedRoom> managed_room(const Change& change);

/// Makes `username` a member of `room` with `role`, or gives that role to one who is a member already.
Async<Changed> grant_membership(const Change& change);

/// Also takes the user's sessions out of the room.
Async<Changed> remove_member(const Change& change);

} // namespace tallowick::actions
