/*
 * Checks how MQTT topics and filters meet. One table of filters runs in both directions: a
 * subscribed filter is asked with topics, and stored messages are asked for with the filter, so
 * both sides must agree on the same cases. The later tests cover a session with several matching
 * filters, the point at which a session's filters are refused, and when the filter tree drops its
 * nodes. Each test builds its own objects, so no state passes between them.
 */
#include "platform/mqtt/broker/retained_store.hpp"
#include "platform/mqtt/broker/subscriptions.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tallowick::mqtt {
namespace {

using enum Qos;
using testing::ElementsAreArray;
using testing::UnorderedElementsAreArray;

const BrokerSettings settings;

/// What one filter matches, the same for subscriptions and for retained messages.
const struct {
    // A + takes exactly one level, which may be empty: a/+ matches "a/" but not "a". A trailing #
    // also takes the level before it, so a/# matches "a".
    std::string_view filter;
    std::vector<std::string_view> matched;
    // A wildcard in the first level does not reach topics that begin with $, though a $ further
    // down is ordinary text: # matches a/$b but not $a.
    std::vector<std::string_view> unmatched;
} filter_cases[] = {
    {"a/b", {"a/b"}, {"a", "a/b/c", "a/bc", "a/", "b"}},
    {"a/+", {"a/b", "a/"}, {"a", "a/b/c", "b/a"}},
    {"a/#", {"a", "a/", "a/b/c"}, {"ab", "b/a", "/a"}},
    {"a/+/#", {"a/b", "a/b/c", "a//"}, {"a", "b/c"}},
    {"+", {"a", "ab"}, {"a/b", "/", "$a"}},
    {"+/+", {"/", "a/b", "/a"}, {"a", "a/b/c", "$a/b"}},
    {"/+", {"/a", "/"}, {"a", "a/"}},
    {"a//b", {"a//b"}, {"a/b", "a///b"}},
    {"#", {"a", "/", "a/b/c", "a/$b"}, {"$a", "$SYS/x"}},
    {"+/#", {"a", "a/b", "/"}, {"$a", "$a/b"}},
    {"+/$b", {"a/$b"}, {"$a/$b", "a/b"}},
    {"$SYS/#", {"$SYS", "$SYS/a"}, {"SYS/a", "$SYSa"}},
    {"$a/+", {"$a/b"}, {"$a", "a/b"}},
};

TEST(MqttSubscriptions, ATopicReachesTheFiltersThatItFits) {
    for (const auto& [filter, matched, unmatched] : filter_cases) {
        Subscriptions subscriptions(settings);
        subscriptions.add(SessionId{7}, {filter, at_least_once});
        for (const std::string_view topic : matched) {
            const std::vector<Subscriber> found = subscriptions.matching(topic);
            EXPECT_EQ(found.size(), 1) << filter << " and " << topic;
        }
        for (const std::string_view topic : unmatched) {
            EXPECT_TRUE(subscriptions.matching(topic).empty()) << filter << " and " << topic;
        }
    }
}

TEST(MqttSubscriptions, ARetainedSearchFindsTheTopicsThatFit) {
    for (const auto& [filter, matched, unmatched] : filter_cases) {
        RetainedStore store(settings);
        std::vector<SharedMessage> kept;
        // The fitting topics go in first, so the first matched.size() entries of kept are the
        // expected answer.
        for (const auto& topics : {matched, unmatched}) {
            for (const std::string_view topic : topics) {
                kept.push_back(std::make_shared<StoredMessage>(Publish{.topic = topic, .payload = "x"}));
                store.keep(kept.back());
            }
        }
        EXPECT_THAT(store.matching(filter), UnorderedElementsAreArray(kept.begin(), kept.begin() + matched.size()))
            << filter;
    }
}

// Sorts by session, so that the order of the matches does not matter. A session listed twice would
// stay twice and fail the comparison.
std::vector<std::pair<int, Qos>> sessions_of(const std::vector<Subscriber>& subscribers) {
    std::vector<std::pair<int, Qos>> sessions;
    for (const auto& [session, qos] : subscribers) {
        sessions.emplace_back(static_cast<int>(session), qos);
    }
    std::ranges::sort(sessions);
    return sessions;
}

TEST(MqttSubscriptions, EachSessionComesOnceWithTheHighestQosOfItsFiltersThatMatch) {
    Subscriptions subscriptions(settings);
    subscriptions.add(SessionId{1}, {"a/+", at_least_once});
    subscriptions.add(SessionId{1}, {"a/b", at_most_once});
    subscriptions.add(SessionId{1}, {"#", exactly_once});
    subscriptions.add(SessionId{2}, {"a/b", at_least_once});
    subscriptions.add(SessionId{3}, {"+/b", at_most_once});
    const std::vector<std::pair<int, Qos>> all = {{1, exactly_once}, {2, at_least_once}, {3, at_most_once}};
    EXPECT_THAT(sessions_of(subscriptions.matching("a/b")), ElementsAreArray(all));

    subscriptions.remove(SessionId{1}, "#");
    subscriptions.remove(SessionId{1}, "never");
    subscriptions.remove(SessionId{4}, "a/b");
    // Session 1 falls back to the better of a/+ and a/b, at_least_once. The two removals of things
    // never held change nothing.
    EXPECT_THAT(sessions_of(subscriptions.matching("a/b")),
                ElementsAreArray({std::pair{1, at_least_once}, all[1], all[2]}));
    // Subscribing again to the same filter replaces its QoS, even with a lower one.
    subscriptions.add(SessionId{2}, {"a/b", at_most_once});
    subscriptions.remove_all(SessionId{1});
    EXPECT_THAT(sessions_of(subscriptions.matching("a/b")), ElementsAreArray({std::pair{2, at_most_once}, all[2]}));
    // The a/+ of session 1 would have matched here, so this shows that remove_all took it too.
    EXPECT_TRUE(subscriptions.matching("a/c").empty());
}

TEST(MqttSubscriptions, AFiltersLevelsCountAgainstTheBytesOfASession) {
    Subscriptions subscriptions(settings);
    // The filters of a room's client, 5 levels each, with the longest room number.
    for (int number = 0; number < 256; ++number) {
        const std::string filter = fmt::format("t1/rooms/65535/result/{:032x}", number);
        EXPECT_TRUE(subscriptions.add(SessionId{1}, {filter})) << number;
    }
    // The 257th filter is refused, short as it is.
    EXPECT_FALSE(subscriptions.add(SessionId{1}, {"one more"}));

    // A filter of few bytes and many levels takes more than a long one of a single level.
    const std::string long_level(60'000, 'x');
    std::string many_levels = "+";
    for (int level = 1; level < 2'000; ++level) {
        many_levels += "/+";
    }
    // 2,000 levels take 3,999 bytes; the first 1,999 of those bytes hold 1,000 levels and end in a
    // +.
    const std::string fewer_levels = many_levels.substr(0, 1'999);
    EXPECT_TRUE(subscriptions.add(SessionId{2}, {long_level}));
    EXPECT_FALSE(subscriptions.add(SessionId{2}, {many_levels}));
    EXPECT_FALSE(subscriptions.add(SessionId{2}, {fewer_levels}));
    subscriptions.remove(SessionId{2}, long_level);
    // Removing the long filter gives its share back, so what was refused a moment ago now fits.
    EXPECT_TRUE(subscriptions.add(SessionId{2}, {fewer_levels}));
}

TEST(MqttFilterTree, KeepsANodeOnlyWhileAFilterPassesThroughIt) {
    FilterTree tree;
    // Each count is the tree's size after that filter is in. Shared beginnings share nodes: a/b
    // adds none to a/b/c, and a/+/# adds two below a.
    const std::pair<std::string_view, std::size_t> filters[] = {{"a/b/c", 3}, {"a/b", 3}, {"a/+/#", 5},
                                                                {"a/b/c", 5}, {"#", 6},   {"+", 7}};
    for (const auto& [filter, nodes] : filters) {
        tree.add(filter, {SessionId{1}, at_most_once});
        tree.add(filter, {SessionId{2}, at_most_once});
        EXPECT_EQ(tree.size(), nodes) << filter;
    }
    // None of these four frees a node: session 2 still holds a/b/c, session 3 never held a/b,
    // a/b/c/d does not exist, and a/+ is merely passed through.
    tree.remove("a/b/c", SessionId{1});
    tree.remove("a/b", SessionId{3});
    tree.remove("a/b/c/d", SessionId{1});
    tree.remove("a/+", SessionId{1});
    EXPECT_EQ(tree.size(), 7);
    // The node for c goes, while b stays because a/b ends there.
    tree.remove("a/b/c", SessionId{2});
    EXPECT_EQ(tree.size(), 6);
    for (const std::string_view filter : {"#", "a/b", "+", "a/+/#"}) {
        tree.remove(filter, SessionId{1});
        tree.remove(filter, SessionId{2});
    }
    EXPECT_EQ(tree.size(), 0);
    std::vector<Subscriber> found;
    tree.collect("a/b", found);
    EXPECT_TRUE(found.empty());
}

} // namespace
} // namespace tallowick::mqtt
