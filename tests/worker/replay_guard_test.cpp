#include "worker/replay_guard.hpp"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

TEST(ReplayGuard, AdmitsAFreshWellFormedTicketOnce) {
    struct Step {
        char ticket;
        std::uint64_t issued;
        Duration elapsed;
        bool admitted;
    };
    constexpr std::uint64_t unix_now = 1000;
    const Step steps[] = {
        {'g', 1000, 0s, false},
        {'a', 879, 0s, false},
        {'a', 1121, 0s, false},
        {'a', UINT64_MAX, 0s, false},
        // A refused job has not used up its ticket.
        {'a', 880, 0s, true},
        {'B', 1120, 0s, true},
        // Seeing a ticket again keeps it for longer, and keeps no other.
        {'a', 1000, 249s, false},
        {'B', 1000, 250s, true},
        {'a', 1000, 498s, false},
        {'a', 1000, 748s, true},
    };
    ReplayGuard guard;
    for (const Step& step : steps) {
        const Work work{.ticket = std::string(32, step.ticket), .issued = step.issued};
        EXPECT_EQ(guard.admit(work, unix_now, Instant(step.elapsed)), step.admitted) << "step " << &step - steps;
    }
}

} // namespace
} // namespace tallowick
