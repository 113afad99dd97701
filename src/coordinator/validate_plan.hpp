#pragma once

#include "records/plan.hpp"

#include <span>

namespace tallowick {

/// Gives the first fault of the plan. One that passes names only earlier modules as dependencies, so it has no cycle.
Result<> validate_plan(std::span<const Module> modules);

} // namespace tallowick
