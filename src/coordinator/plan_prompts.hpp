#pragma once

#include "records/plan.hpp"
#include "records/work.hpp"

#include <span>

// What the agents of a plan are asked.
namespace tallowick {

inline constexpr std::size_t min_planned_modules = 2;
inline constexpr std::size_t max_planned_modules = 8;

/// Asks for a `Plan` whose modules use only `allowed_models`.
std::string planner_prompt(std::string_view goal, const std::vector<std::string>& allowed_models);

/// The prompt of the module with this number, counted from 1. Of `answers`, which are in plan order, it carries those
/// that the module names and no others.
std::string module_prompt(std::string_view goal, const Module& module, std::size_t number,
                          std::span<const Answer> answers);

std::string merge_prompt(std::string_view goal, std::span<const Module> modules, std::span<const Answer> answers);

} // namespace tallowick
