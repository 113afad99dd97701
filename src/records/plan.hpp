#pragma once

#include "platform/json/text.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace tallowick {

/// One job of a plan.
struct Module {
    std::string model;
    std::string prompt;
    /// The modules whose results this one needs, counted from 1. The coordinator checks them.
    std::vector<std::uint64_t> deps;

    static const json::Table table;
};

/// What a planner agent answers.
struct Plan {
    std::vector<Module> modules;

    static const json::Table table;
};

/// The console's request to run a plan.
struct Job {
    std::vector<Module> modules;
    /// Asks for one more prompt that combines the results.
    bool merge = false;
    std::string model;
    /// When set, `prompt` is a goal for a planner to split, and `modules` is not used.
    bool plan = false;
    std::string prompt;

    static const json::Table table;
};

} // namespace tallowick
