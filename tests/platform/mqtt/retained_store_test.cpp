/*
 * Tests how the broker keeps retained messages: the store with its limits on messages and bytes,
 * the tree of topic levels, and searches that run in several turns while the store changes.
 * Messages are shared pointers and are compared by identity, so a replacement on the same topic
 * counts as a different message. The last test makes random changes between the turns of a search
 * and compares the result with what was held before and throughout.
 */
#include "platform/mqtt/broker/retained_store.hpp"
#include "platform/mqtt/broker/topic_levels.hpp"
#include "platform/mqtt/topic.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tallowick::mqtt {
namespace {

using testing::UnorderedElementsAre;

// With an empty payload, keeping the message removes what is kept for its topic and stores
// nothing.
SharedMessage retained(std::string_view topic, std::string_view payload = "x") {
    return std::make_shared<StoredMessage>(Publish{.topic = topic, .payload = payload, .retain = true});
}

// What a message takes from the byte limit: its own cost and a fixed one for each level, so "ij/l"
// pays for two levels.
std::size_t cost_of(std::string_view topic) {
    return retained(topic)->cost() + level_count(topic) * retained_level_cost;
}

TEST(MqttRetainedStore, KeepsTheLastOfEachTopicAndTheOldestGiveWay) {
    const BrokerSettings settings{.most_retained = 2};
    RetainedStore store(settings);
    const SharedMessage b = retained("b", "2");
    const SharedMessage c = retained("c");
    // With room for two, "c" pushes out "a", the new "b" replaces the old one, and the empty "c"
    // removes "c". The empty "d" finds nothing to remove, which leaves "b" alone.
    for (const SharedMessage& message : {retained("a"), retained("b"), c, b, retained("c", ""), retained("d", "")}) {
        store.keep(message);
    }
    EXPECT_THAT(store.matching("#"), UnorderedElementsAre(b));
    // A replaced message counts as new.
    const SharedMessage d = retained("d");
    // "b" is kept again after "c", so "d" pushes out "c". Had "b" held on to its old place, it
    // would have gone instead.
    for (const SharedMessage& message : {c, b, d}) {
        store.keep(message);
    }
    EXPECT_THAT(store.matching("#"), UnorderedElementsAre(b, d));
}

TEST(MqttRetainedStore, EachLevelOfATopicCountsAgainstTheBytes) {
    // Exactly enough for two topics of four characters and one level.
    const BrokerSettings settings{.most_retained_bytes = 2 * cost_of("abcd")};
    RetainedStore store(settings);
    store.keep(retained("abcd"));
    const SharedMessage second = retained("efgh");
    store.keep(second);
    EXPECT_EQ(store.matching("#").size(), 2);
    // As many bytes, and one more level: both others go.
    const SharedMessage deeper = retained("ij/l");
    store.keep(deeper);
    EXPECT_THAT(store.matching("#"), UnorderedElementsAre(deeper));
    store.keep(retained("ij/l", ""));
    store.keep(second);
    EXPECT_THAT(store.matching("#"), UnorderedElementsAre(second));
}

TEST(MqttRetainedTree, KeepsANodeOnlyWhileAMessageIsKeptAtItOrBelow) {
    RetainedTree tree;
    const SharedMessage first = retained("a/b");
    for (const SharedMessage& message : {retained("a/b/c"), first, retained("a/d")}) {
        EXPECT_FALSE(tree.put(message));
    }
    // The nodes are "a", "a/b", "a/b/c" and "a/d"; the root is not counted.
    EXPECT_EQ(tree.size(), 4);
    const SharedMessage second = retained("a/b");
    EXPECT_EQ(tree.put(second), first);
    EXPECT_EQ(tree.take("a/b"), second);
    // The node "a/b" stays without a message because "a/b/c" lies below it.
    EXPECT_EQ(tree.size(), 4);
    // "a" has a node but no message, so there is nothing to take.
    EXPECT_FALSE(tree.take("a"));
    EXPECT_FALSE(tree.take("a/b/c/d"));
    EXPECT_TRUE(tree.take("a/b/c"));
    // Taking "a/b/c" also removes the emptied "a/b", which leaves "a" and "a/d".
    EXPECT_EQ(tree.size(), 2);
    EXPECT_EQ(tree.take_oldest()->topic, "a/d");
    EXPECT_EQ(tree.size(), 0);
    EXPECT_EQ(tree.messages(), 0);
}

/// Short topics of few distinct levels, so that they share nodes and filters often match.
std::string random_topic(std::mt19937& random) {
    static constexpr std::string_view levels[] = {"a", "b", "c", ""};
    std::string topic(levels[random() % 4]);
    // Adds up to two levels, so a topic has one to three.
    for (auto more = random() % 3; more > 0; --more) {
        topic.append("/").append(levels[random() % 4]);
    }
    return topic;
}

/// What the store holds, found by a search of its own.
std::set<SharedMessage> held_by(const RetainedStore& store) {
    const std::vector<SharedMessage> all = store.matching("#");
    return {all.begin(), all.end()};
}

TEST(MqttRetainedStore, ASearchThatGoesOnFindsWhatStayedOnceWhatWentAtMostOnceAndNothingNewer) {
    std::mt19937 random(101);
    const std::string_view filters[] = {"#", "a/#", "+/b", "+/+/#", "a/+", "+", "/+/", "b/+/c", "+/+/+", "c"};
    // The first twelve changes cannot fill the store, so the oldest messages give way only while a
    // search is under way.
    const BrokerSettings settings{.most_retained = 14};
    int payload = 0;
    for (int round = 0; round < 300; ++round) {
        RetainedStore store(settings);
        const auto change = [&] {
            // One change in four removes a message.
            store.keep(retained(random_topic(random), random() % 4 == 0 ? "" : std::to_string(++payload)));
        };
        for (int count = 0; count < 12; ++count) {
            change();
        }
        const std::set<SharedMessage> before = held_by(store);
        std::set<SharedMessage> stayed = before;
        // The search carries its own position from turn to turn. What is kept after this moment is
        // newer than the mark taken here and must not be found.
        RetainedSearch search{
            .filter = std::string(filters[round % std::size(filters)]), .newest = store.kept(), .next = {}};
        std::vector<SharedMessage> found;
        const std::size_t budget = 1 + random() % 3;
        // Each turn gets a fresh budget of one to three steps, small enough that most searches are
        // interrupted, and search returns true once it is through.
        for (std::size_t steps = budget; !store.search(search, steps, found); steps = budget) {
            for (auto changes = random() % 3; changes > 0; --changes) {
                change();
                // A message that was removed, replaced or pushed out leaves this set, and after
                // that it may be found or missed.
                std::erase_if(stayed, [now = held_by(store)](const SharedMessage& one) { return !now.contains(one); });
            }
        }
        std::map<SharedMessage, int> times;
        for (const SharedMessage& message : found) {
            EXPECT_TRUE(matches(search.filter, message->topic)) << search.filter << " and " << message->topic;
            EXPECT_TRUE(before.contains(message)) << search.filter << " found " << message->topic << ", kept since";
            EXPECT_EQ(++times[message], 1) << search.filter << " found " << message->topic << " again";
        }
        // What stayed throughout must be found exactly once if the filter matches it.
        for (const SharedMessage& message : stayed) {
            EXPECT_EQ(times[message], matches(search.filter, message->topic) ? 1 : 0)
                << search.filter << " and " << message->topic << " in round " << round;
        }
    }
}

} // namespace
} // namespace tallowick::mqtt
