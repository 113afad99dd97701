#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <utility>

namespace tallowick::mqtt {

/// What an entry of a `SteppedHashSet` carries for it: the next entry in its bucket, and its hash.
class SteppedHashLink {
private:
    template <class Entry, class Hash, class Equal>
    friend class SteppedHashSet;

    mutable const SteppedHashLink* next_ = nullptr;
    std::size_t hash_ = 0;
};

/// Buckets moved to the larger array at each insert or erase while the set grows. Growth doubles the buckets, so the
/// move is over after a quarter of the inserts that would call for the next one.
inline constexpr std::size_t buckets_moved_per_step = 4;

/// A hash set of entries that it allocates and that never move, which grows in steps: when it outgrows its buckets it
/// keeps the old array beside one twice as large, and each later insert or erase moves a few buckets across. A table
/// that strangers fill to a million entries would otherwise stop everything for tens of milliseconds to rehash them.
///
/// Each entry stands in one bucket: in the old array while its bucket there has not been moved, else in the new one,
/// so that a look-up visits one bucket, growing or not. At most one entry for each key.
///
/// `Entry` derives from `SteppedHashLink`. `Hash` and `Equal` take an `Entry` or any key that they know.
template <class Entry, class Hash, class Equal>
class SteppedHashSet {
public:
    SteppedHashSet() : buckets_(Buckets::of(first_bucket_count)) {}
    SteppedHashSet(const SteppedHashSet&) = delete;
    SteppedHashSet& operator=(const SteppedHashSet&) = delete;
    ~SteppedHashSet() {
        for_each_link([](const SteppedHashLink* link) { delete entry_of(link); });
    }

    std::size_t size() const { return size_; }

    const Entry* find(const auto& key) const { return find(key, Hash()(key)); }
    /// With the key's hash, already known.
    const Entry* find(const auto& key, std::size_t hash) const {
        for (const SteppedHashLink* link = bucket_of(hash); link; link = link->next_) {
            if (link->hash_ == hash && Equal()(*entry_of(link), key)) {
                return entry_of(link);
            }
        }
        return nullptr;
    }

    /// Makes an entry of the arguments, whose key must not be in the set yet, and whose hash is `hash`.
    template <class... Arguments>
    const Entry& emplace(std::size_t hash, Arguments&&... arguments) {
        if (!old_ && size_ >= buckets_.count) {
            grow();
        }
        step();
        auto entry = std::make_unique<Entry>(std::forward<Arguments>(arguments)...);
        SteppedHashLink& link = *entry;
        link.hash_ = hash;
        const SteppedHashLink*& head = bucket_of(hash);
        link.next_ = head;
        head = &link;
        ++size_;
        return *entry.release();
    }

    /// Takes the entry out and deletes it.
    void erase(const Entry& entry) {
        const SteppedHashLink& link = entry;
        for (const SteppedHashLink** at = &bucket_of(link.hash_);; at = &(*at)->next_) {
            if (*at == &link) {
                *at = link.next_;
                break;
            }
        }
        --size_;
        delete &entry;
        step();
    }

    /// Visits each entry once.
    void for_each(auto&& visit) const {
        for_each_link([&](const SteppedHashLink* link) { visit(*entry_of(link)); });
    }

    std::size_t bucket_count() const { return buckets_.count; }
    bool is_growing() const { return static_cast<bool>(old_); }
    /// The old buckets still to be moved while it grows.
    std::size_t buckets_to_move() const { return old_ ? old_.count - moved_ : 0; }

private:
    using Head = const SteppedHashLink*;

    static constexpr std::size_t first_bucket_count = 8;

    /// Zeroed by `calloc`, which takes fresh pages from the system for a large array rather than write them all now.
    struct Buckets {
        struct Free {
            void operator()(Head* heads) const { std::free(static_cast<void*>(heads)); }
        };

        static Buckets of(std::size_t count) {
            Head* heads = static_cast<Head*>(std::calloc(count, sizeof(Head)));
            if (!heads) {
                throw std::bad_alloc();
            }
            return {std::unique_ptr<Head[], Free>(heads), count};
        }

        explicit operator bool() const { return heads != nullptr; }
        Head& operator[](std::size_t hash) const { return heads[hash & (count - 1)]; }
        std::size_t index(std::size_t hash) const { return hash & (count - 1); }

        std::unique_ptr<Head[], Free> heads;
        std::size_t count = 0;
    };

    static const Entry* entry_of(const SteppedHashLink* link) { return static_cast<const Entry*>(link); }

    Head& bucket_of(std::size_t hash) const { return old_ && old_.index(hash) >= moved_ ? old_[hash] : buckets_[hash]; }

    void grow() {
        old_ = std::exchange(buckets_, Buckets::of(2 * buckets_.count));
        moved_ = 0;
    }

    /// Moves the next few old buckets, each with all of its entries, to the new array.
    void step() {
        if (!old_) {
            return;
        }
        for (const std::size_t end = std::min(old_.count, moved_ + buckets_moved_per_step); moved_ < end; ++moved_) {
            for (Head link = std::exchange(old_.heads[moved_], nullptr); link;) {
                const Head next = link->next_;
                Head& head = buckets_[link->hash_];
                link->next_ = head;
                head = link;
                link = next;
            }
        }
        if (moved_ == old_.count) {
            old_ = {};
        }
    }

    /// Safe for a `visit` that deletes the entry.
    void for_each_link(auto&& visit) const {
        const auto visit_all = [&](const Buckets& buckets, std::size_t from) {
            for (std::size_t at = from; at < buckets.count; ++at) {
                for (Head link = buckets.heads[at]; link;) {
                    visit(std::exchange(link, link->next_));
                }
            }
        };
        if (old_) {
            visit_all(old_, moved_);
        }
        visit_all(buckets_, 0);
    }

    Buckets buckets_;
    /// While it grows: the smaller array, whose buckets below `moved_` are empty.
    Buckets old_;
    std::size_t moved_ = 0;
    std::size_t size_ = 0;
};

} // namespace tallowick::mqtt
