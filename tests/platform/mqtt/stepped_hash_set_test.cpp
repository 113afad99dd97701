#include "platform/mqtt/broker/stepped_hash_set.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <set>

namespace tallowick::mqtt {
namespace {

struct Entry : SteppedHashLink {
    explicit Entry(std::uint32_t key) : key(key) {}
    std::uint32_t key;
};

std::uint32_t key_of(const Entry& entry) {
    return entry.key;
}
std::uint32_t key_of(std::uint32_t key) {
    return key;
}

/// Spread as a keyed hash is, or in so few values that buckets hold long chains of equal hashes.
template <bool is_spread>
struct Hash {
    std::size_t operator()(const auto& key) const {
        const std::uint64_t mixed = key_of(key) * 0x9E37'79B9'7F4A'7C15;
        return is_spread ? mixed >> 20 : key_of(key) % 5 * 0x1'0001;
    }
};

struct Equal {
    bool operator()(const auto& one, const auto& other) const { return key_of(one) == key_of(other); }
};

template <class Set>
void check_holds(const Set& set, const std::set<std::uint32_t>& expected) {
    ASSERT_EQ(set.size(), expected.size());
    std::map<std::uint32_t, int> visits;
    set.for_each([&](const Entry& entry) { ++visits[entry.key]; });
    ASSERT_EQ(visits.size(), expected.size());
    for (const auto& [key, count] : visits) {
        ASSERT_TRUE(expected.contains(key)) << key;
        ASSERT_EQ(count, 1) << key;
    }
    for (const std::uint32_t key : expected) {
        const Entry* entry = set.find(key);
        ASSERT_NE(entry, nullptr) << key;
        ASSERT_EQ(entry->key, key);
    }
}

/// Inserts and erases at random, mostly inserts, and after each step checks what it holds against a plain set.
template <bool is_spread>
void grow_and_check() {
    SteppedHashSet<Entry, Hash<is_spread>, Equal> set;
    std::set<std::uint32_t> expected;
    std::mt19937 random(is_spread ? 3 : 5);
    std::size_t growths = 0;
    std::size_t growing_steps = 0;
    std::size_t erased_growing = 0;
    for (int step = 0; step < 3'000; ++step) {
        const std::size_t buckets = set.bucket_count();
        const std::size_t to_move = set.buckets_to_move();
        const bool was_growing = set.is_growing();
        const std::uint32_t key = random() % 4'000;
        if (random() % 4 != 0) {
            if (!set.find(key)) {
                set.emplace(Hash<is_spread>()(key), key);
                expected.insert(key);
            }
        } else if (const Entry* entry = set.find(key)) {
            erased_growing += set.is_growing() ? 1 : 0;
            set.erase(*entry);
            expected.erase(key);
        } else {
            ASSERT_FALSE(expected.contains(key)) << key;
        }
        if (set.bucket_count() != buckets) {
            // A growth begins only once the one before is over, and doubles the buckets.
            ASSERT_FALSE(was_growing);
            ASSERT_EQ(set.bucket_count(), 2 * buckets);
            ASSERT_EQ(set.buckets_to_move(), buckets - std::min(buckets, buckets_moved_per_step));
            ++growths;
        } else {
            // No step moves more than its share.
            ASSERT_LE(to_move - set.buckets_to_move(), buckets_moved_per_step);
        }
        growing_steps += set.is_growing() ? 1 : 0;
        // The whole check at each step while small, and then now and then.
        if (expected.size() < 200 || step % 97 == 0 || set.is_growing() != was_growing) {
            check_holds(set, expected);
        }
        ASSERT_LE(set.size(), set.bucket_count());
    }
    check_holds(set, expected);
    EXPECT_GE(growths, 7);
    EXPECT_GT(growing_steps, 100);
    EXPECT_GT(erased_growing, 10);
}

TEST(MqttSteppedHashSet, GrowsAFewBucketsAtATimeAndFindsEachEntryWhereverItStands) {
    grow_and_check<true>();
}

TEST(MqttSteppedHashSet, EntriesThatShareTheirHashesAreFoundAndErasedAsWell) {
    grow_and_check<false>();
}

} // namespace
} // namespace tallowick::mqtt
