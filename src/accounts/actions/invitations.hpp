#pragma once

#include "accounts/actions/change.hpp"

namespace tallowick::actions {

/// Answers {"code": ...}, which admits one user to `room` within 24 hours. The store keeps only its digest.
Async<Changed> invite(const Change& change);

/// Uses up `code` and makes the caller a member. One who is a member already keeps its role.
Async<Changed> redeem(const Change& change);

} // namespace tallowick::actions
