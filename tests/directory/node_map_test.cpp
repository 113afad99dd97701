#include "directory/node_map.hpp"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

TEST(NodeMap, ANameIsHeldForTwelveSecondsAfterEachRegistration) {
    const Instant start = Clock::now();
    NodeMap nodes;
    EXPECT_TRUE(nodes.enter({.name = "n", .instance = "first"}, start));
    EXPECT_TRUE(nodes.enter({.name = "n", .busy = 1, .instance = "first"}, start + 5s));

    EXPECT_FALSE(nodes.enter({.name = "n", .instance = "second"}, start + 16'999ms));
    EXPECT_EQ(nodes.online(start + 16'999ms).at(0).info.busy, 1);

    EXPECT_TRUE(nodes.enter({.name = "n", .instance = "second"}, start + 17s));
    EXPECT_TRUE(nodes.online(start + 29s).empty());
}

} // namespace
} // namespace tallowick
