/*
 * Checks a plan from its first module to its last and stops at the first fault, so that the code
 * that runs it can use dependency numbers as indices.
 */
#include "coordinator/validate_plan.hpp"

#include "records/work.hpp"

#include <algorithm>

namespace tallowick {

Result<> validate_plan(std::span<const Module> modules) {
    constexpr std::size_t max_modules = 32;
    if (modules.empty() || modules.size() > max_modules) {
        return fail("Use 1 to {} modules", max_modules);
    }
    for (std::size_t number = 1; number <= modules.size(); ++number) {
        const Module& module = modules[number - 1];
        if (module.model.empty() || !valid_prompt(module.prompt)) {
            return fail("Module {} incomplete", number);
        }
        const auto is_earlier = [number](std::uint64_t dependency) { return dependency >= 1 && dependency < number; };
        // Module 3 may name 1 and 2, and module 1 nothing. The size limit also bounds repeats:
        // [1,1] passes for module 3, but [1,1,1] does not.
        if (module.deps.size() >= number || !std::ranges::all_of(module.deps, is_earlier)) {
            return fail("Module {} requires earlier dependencies only", number);
        }
    }
    return {};
}

} // namespace tallowick
