/*
 * Holds the filter tree and the retained tree against the plain function matches, on random texts
 * from fixed seeds, so that a failure can be repeated. Further tests cut the work into slices of a
 * few steps while filters come and go, weigh the trees' real memory against the cost constants,
 * time texts made to collide, and go to extreme depths. Most of them end by emptying the trees and
 * expecting a size of zero, which shows that no node was left behind.
 */
#include "platform/mqtt/broker/filter_tree.hpp"
#include "platform/mqtt/broker/retained_tree.hpp"
#include "platform/mqtt/topic.hpp"
#include "support/colliding_texts.hpp"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tallowick::mqtt {
namespace {

// The payload is not empty because MQTT takes an empty retained payload as a request to delete the
// topic's message.
SharedMessage retained(std::string_view topic) {
    return std::make_shared<StoredMessage>(Publish{.topic = topic, .payload = "x", .retain = true});
}

/// Few distinct levels, so that topics share nodes and filters often match.
std::string random_text(std::mt19937& random, bool is_filter) {
    // The + stands last so that a topic, which draws from the first four, never gets a wildcard.
    // The empty text gives empty levels, as in a//b, and $s tries the rule for a leading $.
    static constexpr std::string_view levels[] = {"a", "b", "", "$s", "+"};
    const auto level = [&] { return levels[random() % (is_filter ? 5 : 4)]; };
    std::string text(level());
    for (auto more = random() % 4; more > 0; --more) {
        text.append("/").append(level());
    }
    // One filter in four ends in #, and a third of those are a lone #.
    if (is_filter && random() % 4 == 0) {
        text = random() % 3 == 0 ? "#" : text + "/#";
    }
    // Neither may be empty.
    return text.empty() ? "b" : text;
}

// Runs one search to its end in slices of at most budget steps. The search object carries the
// position from one slice to the next, and the steps are filled up again before each. The topics
// come back sorted, to be compared with those drawn in order from a std::set.
std::vector<std::string> search_all(const RetainedTree& tree, std::string_view filter, std::size_t budget) {
    RetainedSearch search{.filter = std::string(filter), .next = {}};
    std::vector<SharedMessage> found;
    for (std::size_t steps = budget; !tree.search(search, steps, found); steps = budget) {
    }
    std::vector<std::string> topics;
    for (const SharedMessage& message : found) {
        topics.push_back(message->topic);
    }
    std::ranges::sort(topics);
    return topics;
}

TEST(MqttTopicTrees, BothTreesMatchAsTheRuleDoes) {
    std::mt19937 random(7);
    for (int round = 0; round < 30; ++round) {
        std::vector<std::string> filters;
        std::set<std::string> topics;
        FilterTree subscriptions;
        RetainedTree messages;
        for (int count = 0; count < 40; ++count) {
            filters.push_back(random_text(random, true));
            ASSERT_TRUE(is_filter(filters.back())) << filters.back();
            // The session's number is the filter's index, so two equal filters still count as two
            // subscribers.
            subscriptions.add(filters.back(), {SessionId(count), Qos::at_most_once});
            const std::string topic = random_text(random, false);
            ASSERT_TRUE(is_topic(topic)) << topic;
            // The set drops repeated topics, and each distinct one is stored once.
            if (topics.insert(topic).second) {
                messages.put(retained(topic));
            }
        }
        // Half of the filters go, and then the others.
        for (const int kept : {2, 1, 0}) {
            for (const std::string& topic : topics) {
                std::vector<Subscriber> found;
                subscriptions.collect(topic, found);
                std::vector<SessionId> sessions;
                std::ranges::transform(found, std::back_inserter(sessions), &Subscriber::session);
                std::ranges::sort(sessions);
                std::vector<SessionId> expected;
                for (std::size_t at = 0; at < filters.size(); ++at) {
                    // With kept at 2 all filters are expected, at 1 those with an even index, and
                    // at 0 none.
                    if (static_cast<int>(at % 2) < kept && matches(filters[at], topic)) {
                        expected.push_back(SessionId(at));
                    }
                }
                EXPECT_EQ(sessions, expected) << topic;
            }
            for (std::size_t at = 0; at < filters.size(); ++at) {
                // Removes the odd indexes after the first pass and the even ones after the second.
                // After the last pass nothing equals -1, so nothing is removed.
                if (static_cast<int>(at % 2) == kept - 1) {
                    subscriptions.remove(filters[at], SessionId(at));
                }
            }
        }
        EXPECT_EQ(subscriptions.size(), 0);

        for (const std::string& filter : filters) {
            std::vector<std::string> expected;
            std::ranges::copy_if(topics, std::back_inserter(expected),
                                 [&](const std::string& topic) { return matches(filter, topic); });
            // The same search once in a single slice and once in slices of 1 to 3 steps: where it
            // pauses must not change what it finds.
            EXPECT_EQ(search_all(messages, filter, std::numeric_limits<std::size_t>::max()), expected) << filter;
            EXPECT_EQ(search_all(messages, filter, 1 + round % 3), expected) << filter;
        }
        for (const std::string& topic : topics) {
            EXPECT_TRUE(messages.take(topic)) << topic;
        }
        EXPECT_EQ(messages.size(), 0);
    }
}

TEST(MqttTopicTrees, AMatchInSlicesFindsWhatStaysButNoFilterAddedSinceItBeganAndLeavesNoNodeBehind) {
    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        FilterTree tree;
        // Sessions from 0 keep one filter each all along, and those from 100 take theirs in and out between slices,
        // after the matches began.
        std::vector<std::string> staying;
        std::vector<std::string> changing;
        for (int count = 0; count < 20; ++count) {
            staying.push_back(random_text(random, true));
            tree.add(staying.back(), {SessionId(count), Qos::at_most_once});
            changing.push_back(random_text(random, true));
        }
        std::vector<bool> is_in(changing.size());
        std::vector<std::string> topics;
        std::vector<FilterMatch> walks;
        for (int count = 0; count < 6; ++count) {
            topics.push_back(random_text(random, false));
        }
        // Makes room for all the matches at once, so that none is moved as the vector grows.
        walks.reserve(topics.size());
        for (const std::string& topic : topics) {
            walks.emplace_back(tree, topic);
        }
        std::vector<std::vector<Subscriber>> found(topics.size());
        std::vector<bool> is_over(topics.size());
        // The last match is let go of half way.
        const std::size_t abandoned = topics.size() - 1;
        for (int slice = 0; std::ranges::find(is_over, false) != is_over.end(); ++slice) {
            for (std::size_t at = 0; at < topics.size(); ++at) {
                std::size_t steps = 1 + random() % 3;
                // A match that has finished, or that was abandoned at the third slice, is not
                // asked to go on again. Each of the others gets 1 to 3 steps, so the tree changes
                // many times in the middle of a match.
                is_over[at] = is_over[at] || (at == abandoned && slice == 2) || walks[at].go_on(steps, found[at]);
            }
            for (int change = 0; change < 3; ++change) {
                const std::size_t at = random() % changing.size();
                // Each pick turns a filter from out to in or back, and is_in remembers which, so
                // that the cleanup removes just those still there.
                if (is_in[at]) {
                    tree.remove(changing[at], SessionId(100 + at));
                } else {
                    tree.add(changing[at], {SessionId(100 + at), Qos::at_most_once});
                }
                is_in[at] = !is_in[at];
            }
        }
        // The abandoned match is left out, as it may have found only a part.
        for (std::size_t at = 0; at < abandoned; ++at) {
            std::vector<SessionId> stayed;
            std::ranges::transform(found[at], std::back_inserter(stayed), &Subscriber::session);
            std::ranges::sort(stayed);
            std::vector<SessionId> expected;
            for (std::size_t number = 0; number < staying.size(); ++number) {
                if (matches(staying[number], topics[at])) {
                    expected.push_back(SessionId(number));
                }
            }
            // None of the changing filters was in the tree when the matches began, so a session
            // from 100 up among those found is a failure, as is a staying one that is missing or
            // comes twice.
            EXPECT_EQ(stayed, expected) << topics[at];
        }
        // The matches go before the count, since nodes that a match still stands on can outlast
        // their filters. The abandoned one is among them.
        walks.clear();
        for (std::size_t number = 0; number < staying.size(); ++number) {
            tree.remove(staying[number], SessionId(number));
            if (is_in[number]) {
                tree.remove(changing[number], SessionId(100 + number));
            }
        }
        EXPECT_EQ(tree.size(), 0);
    }
}

TEST(MqttFilterTree, NodesThatGoOnceAMatchLetsGoOfThemAreStepsOfIt) {
    // Chains of 100 levels that one topic matches, each its own below the sixth level. The match stands half way along
    // them when they all go, so that each leaves 50 nodes behind, which go as the match passes.
    constexpr int chains = 64;
    constexpr int levels = 100;
    FilterTree tree;
    std::vector<std::string> filters;
    for (int chain = 0; chain < chains; ++chain) {
        std::string filter;
        for (int level = 0; level < levels; ++level) {
            filter += level == 0 ? "" : "/";
            // The six low bits of the chain's number choose between a and + in the first six
            // levels, which gives 64 distinct beginnings. Chain 5, binary 101, starts a/+/a/+/+/+
            // and has + in all further levels. The topic consists of a alone, so it fits them all.
            filter += level < 6 && ((chain >> level) & 1) != 0 ? "a" : "+";
        }
        filters.push_back(filter);
        tree.add(filter, {SessionId(chain), Qos::at_most_once});
    }
    std::string topic = "a";
    for (int level = 1; level < levels; ++level) {
        topic += "/a";
    }
    FilterMatch match(tree, topic);
    std::vector<Subscriber> found;
    // Half of the 64 * 100 levels, which is 3,200 steps.
    std::size_t steps = chains * levels / 2;
    ASSERT_FALSE(match.go_on(steps, found));
    for (int chain = 0; chain < chains; ++chain) {
        tree.remove(filters[chain], SessionId(chain));
    }
    // A step takes the nodes of one chain at most.
    for (std::size_t before = tree.size(); before > 0; before = tree.size()) {
        steps = 4;
        const bool is_over = match.go_on(steps, found);
        // The freed nodes have to count as steps. If they did not, four steps could release four
        // chains of 50 nodes, about 200; the bound of 104 lets one chain run past the budget.
        EXPECT_LE(before - tree.size(), 4 + levels);
        if (is_over) {
            break;
        }
    }
    // The filters were removed before the match came to their ends, so it reports no subscriber.
    EXPECT_TRUE(found.empty());
    EXPECT_EQ(tree.size(), 0);
}

/// The bytes that the allocator has handed out, or nothing when a sanitizer's allocator stands in for it.
std::optional<std::size_t> bytes_in_use() {
    const struct mallinfo2 info = mallinfo2();
    // Large blocks, such as a table's buckets, are mapped apart.
    const std::size_t bytes = info.uordblks + info.hblkhd;
    return bytes > 0 ? std::optional(bytes) : std::nullopt;
}

// Checks the cost constants from both sides. A level must not take more than its constant says,
// apart from a fixed amount for each tree, and the constant may exceed the real use by no more
// than 8 bytes a level.
TEST(MqttTopicTrees, ALevelCostsWhatItsNodeTakes) {
    if (!bytes_in_use()) {
        GTEST_SKIP() << "the allocator tells nothing";
    }
    /// What one filter takes where it ends, whatever its levels: its subscribers.
    constexpr std::size_t filter_end = 256;
    for (const std::size_t levels : {1'000, 7'000, 30'000}) {
        std::string text = "a";
        for (std::size_t level = 1; level < levels; ++level) {
            text += "/a";
        }
        // Made before the measuring starts, so that the message's own bytes are not charged to the
        // tree.
        const SharedMessage message = retained(text);
        const auto measure = [&](const auto& build) {
            const std::size_t before = *bytes_in_use();
            const auto tree = build();
            // The difference is taken while the tree is still alive; it is destroyed after the
            // return value is computed.
            return *bytes_in_use() - before;
        };
        const std::size_t filter_bytes = measure([&] {
            auto tree = std::make_unique<FilterTree>();
            tree->add(text, {SessionId(1), Qos::at_most_once});
            return tree;
        });
        const std::size_t retained_bytes = measure([&] {
            // The tree object is put on the heap as well, so its own size is measured and the
            // bound below has to include it.
            auto tree = std::make_unique<RetainedTree>();
            tree->put(message);
            return tree;
        });
        // The table of filter levels holds 8 to 16 bytes of buckets for each.
        EXPECT_LE(filter_bytes, levels * filter_level_cost + filter_end) << levels;
        EXPECT_GE(filter_bytes, levels * (filter_level_cost - 8)) << levels;
        EXPECT_LE(retained_bytes, levels * retained_level_cost + sizeof(RetainedTree) + 64) << levels;
        EXPECT_GE(retained_bytes, levels * (retained_level_cost - 8)) << levels;
    }
}

TEST(MqttFilterTree, TextsThatShareTheStandardHashCostNoMoreThanOthers) {
    // The first 10,240 texts become filters, and the remaining 6,144 are looked up as topics that
    // match none of them. In a single bucket that would be about 52 million comparisons to add
    // them and 63 million to look up.
    constexpr std::size_t held = 10'240;
    constexpr std::size_t texts = 16'384;
    /// The least time, of a few, to hold the first texts as filters and to look up the others as topics.
    const auto time_of = [](const std::vector<std::string>& texts) {
        // The least of three rounds is kept, since other load on the machine can only lengthen a
        // round.
        auto least = std::chrono::steady_clock::duration::max();
        for (int round = 0; round < 3; ++round) {
            const auto start = std::chrono::steady_clock::now();
            FilterTree tree;
            for (std::size_t number = 0; number < held; ++number) {
                tree.add(texts[number], {SessionId(number), Qos::at_most_once});
            }
            std::vector<Subscriber> found;
            for (std::size_t number = held; number < texts.size(); ++number) {
                tree.collect(texts[number], found);
            }
            EXPECT_TRUE(found.empty());
            least = std::min(least, std::chrono::steady_clock::now() - start);
        }
        return least;
    };
    const std::vector<std::string> colliding = test::colliding_texts(texts);
    EXPECT_TRUE(
        std::ranges::all_of(colliding, [](const std::string& text) { return is_filter(text) && is_topic(text); }));
    // The same bytes in each, apart from the texts' own.
    const auto control = time_of(test::control_texts(texts));
    const auto slow = time_of(colliding);
    // A ratio to the control does not depend on the speed of the machine, and the factor of 3
    // leaves room for noise.
    EXPECT_LT(slow, 3 * control) << std::chrono::duration<double, std::milli>(slow).count() << " ms against "
                                 << std::chrono::duration<double, std::milli>(control).count() << " ms";
}

TEST(MqttTopicTrees, TheDeepestTopicsAndFiltersNeedNoDeepStack) {
    // With one more character this makes 65,535 bytes, the longest string that MQTT can carry, and
    // as many levels. Code that recursed once for each level would need that many stack frames.
    const std::string slashes(65'534, '/');
    FilterTree subscriptions;
    subscriptions.add(slashes + "#", {SessionId(1), Qos::at_most_once});
    subscriptions.add(slashes + "+", {SessionId(2), Qos::at_most_once});
    std::vector<Subscriber> found;
    subscriptions.collect(slashes + "a", found);
    EXPECT_EQ(found.size(), 2);

    RetainedTree messages;
    messages.put(retained(slashes));
    messages.put(retained(slashes.substr(1) + "a"));
    EXPECT_EQ(search_all(messages, "#", 20'000).size(), 2);
    // This filter has 65,534 levels, as the second message has. The first has 65,535 and does not
    // fit.
    EXPECT_EQ(search_all(messages, slashes.substr(1) + "+", 20'000).size(), 1);
    messages.take(slashes);
    // With the first message taken by its topic, the oldest one left is the second, and the tree
    // is empty after it.
    messages.take_oldest();
    EXPECT_EQ(messages.size(), 0);
    subscriptions.remove(slashes + "#", SessionId(1));
    subscriptions.remove(slashes + "+", SessionId(2));
    EXPECT_EQ(subscriptions.size(), 0);
}

} // namespace
} // namespace tallowick::mqtt
