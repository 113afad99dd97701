#pragma once

#include "platform/mqtt/broker/level_place.hpp"
#include "platform/mqtt/broker/stored_message.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tallowick::mqtt {

/// What each level of a retained message's topic takes beyond its bytes: a node with its entry in the ordered table of
/// levels, as the allocator counts them. Measured by the tree's test. A level of more than 15 bytes keeps its text
/// apart, which the topic's bytes count.
inline constexpr std::size_t retained_level_cost = 80;

/// A search of the retained messages for one filter, which goes on where it stopped. It names no node, only texts, so
/// that nothing it holds dangles when the store changes between two steps.
struct RetainedSearch {
    std::string filter;
    /// The number of the newest message that it finds (`RetainedTree::kept`). Those kept after its subscription took
    /// effect have reached the subscriber live.
    std::uint64_t newest = std::numeric_limits<std::uint64_t>::max();
    /// Once the search has begun, the topic of the node to visit next, or of the first that comes after it.
    std::optional<std::string> next;

    /// What the search holds.
    std::size_t bytes() const { return sizeof(RetainedSearch) + filter.size() + (next ? next->size() : 0); }
};

/// The retained messages as a tree of their topics' levels, with their order of arrival, in which each is numbered. A
/// search visits a node's children in the order of their texts, so that the nodes of the whole tree have an order that
/// no change moves.
class RetainedTree {
public:
    RetainedTree() = default;
    RetainedTree(const RetainedTree&) = delete;
    RetainedTree& operator=(const RetainedTree&) = delete;

    /// Keeps the message for its topic, the newest of all, and gives the one that it replaces.
    SharedMessage put(SharedMessage message);
    /// Gives the message of the topic, which is kept no more.
    SharedMessage take(std::string_view topic);
    /// Takes the message that has been kept the longest. There must be one.
    SharedMessage take_oldest() { return take(oldest_first_.front().message->topic); }
    /// How many messages have been put so far, which is the number of the newest.
    std::uint64_t kept() const { return kept_; }

    /// Takes at most `steps` steps, each a visit to one node, takes those it took off `steps`, and adds the matching
    /// messages numbered up to the search's `newest` to `found`. Tells whether the search is over.
    /// Between two calls the tree may change: a message that matches and stays all along is found once, one that goes
    /// meanwhile at most once, and one that comes meanwhile never, since it is newer.
    bool search(RetainedSearch& search, std::size_t& steps, std::vector<SharedMessage>& found) const;

    std::size_t messages() const { return oldest_first_.size(); }
    /// The nodes below the root. A node goes as soon as no message is kept at it or below it.
    std::size_t size() const { return nodes_.size(); }

private:
    struct Kept {
        SharedMessage message;
        std::uint64_t number;
    };
    using Age = std::list<Kept>::iterator;

    struct Node {
        /// Good while `has_message`.
        Age message;
        std::uint32_t children = 0;
        bool has_message = false;
    };

    using Place = LevelPlace<Node>;
    using PlaceView = LevelPlaceView<Node>;
    /// By parent, and a node's children by their texts.
    struct Order {
        using is_transparent = void;
        bool operator()(const auto& one, const auto& other) const noexcept {
            const PlaceView a = view_of(one);
            const PlaceView b = view_of(other);
            return a.parent != b.parent ? std::less<>()(a.parent, b.parent) : a.level < b.level;
        }
    };
    using Nodes = std::map<Place, Node, Order>;

    class Walk;

    Node root_;
    Nodes nodes_;
    std::list<Kept> oldest_first_;
    std::uint64_t kept_ = 0;
};

} // namespace tallowick::mqtt
