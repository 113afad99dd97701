#pragma once

#include "platform/crypto/keyed_hash.hpp"
#include "platform/mqtt/broker/level_place.hpp"
#include "platform/mqtt/broker/stepped_hash_set.hpp"
#include "platform/mqtt/broker/subscriber.hpp"
#include "platform/mqtt/broker/topic_levels.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace tallowick::mqtt {

/// What each level of a filter takes beyond its bytes: a node with its link in the table of levels (64 bytes as the
/// allocator counts them) and its share of the table's buckets (8 to 16, and for a moment up to 24 as the table starts
/// to grow). Measured by the tree's test. A level of more than 15 bytes keeps its text apart, which the filter's bytes
/// count.
inline constexpr std::size_t filter_level_cost = 80;

class FilterMatch;

/// The filters of all sessions as a tree of their levels, which a topic walks along its own: a look-up costs in
/// proportion to the topic's levels and to the filters that match it, not to all that are held.
class FilterTree {
public:
    FilterTree() = default;
    FilterTree(const FilterTree&) = delete;
    FilterTree& operator=(const FilterTree&) = delete;

    /// Adds the session to the filter's subscribers, or changes its QoS there. A match begun before it was added does
    /// not find it, and one begun before a change of QoS finds the new one.
    void add(std::string_view filter, Subscriber subscriber);
    /// Takes the session off the filter's subscribers. Tells how many nodes it visited and took off the tree: two for
    /// each level at most.
    std::size_t remove(std::string_view filter, SessionId session);
    /// Adds the subscribers of each filter that matches the topic. A session comes once for each such filter.
    void collect(std::string_view topic, std::vector<Subscriber>& found);

    /// The nodes below the root. A node goes as soon as no filter passes through it and no match stands at it.
    std::size_t size() const { return nodes_.size(); }

private:
    friend class FilterMatch;

    struct Node;
    /// A wildcard level's text is "+" or "#".
    using Place = LevelPlace<Node>;
    using PlaceView = LevelPlaceView<Node>;

    /// A session's subscription to the filter that ends at a node, numbered in the order in which they were added.
    struct Subscribed {
        Qos qos;
        std::uint64_t number;
    };

    /// Kept in a set by its place, so that a node tells where it stands, and can go once a match lets go of it.
    struct Node : SteppedHashLink {
        Node(const Node* parent, std::string_view level) : place(parent, level) {}
        Place place;
        /// Those of the filter that ends here, if any.
        mutable std::unique_ptr<std::map<SessionId, Subscribed>> subscribers;
        mutable std::uint32_t children = 0;
        /// The matches that stand at it.
        mutable std::uint16_t pins = 0;
        mutable bool has_plus = false;
        mutable bool has_hash = false;
    };
    friend PlaceView view_of(const Node& node) { return view_of(node.place); }

    /// Keyed, since the levels are texts that clients choose.
    struct Hash {
        std::size_t operator()(const auto& place) const {
            const PlaceView view = view_of(place);
            // Spreads the parents' addresses, which differ mostly in their middle bits.
            const auto parent = reinterpret_cast<std::uintptr_t>(view.parent) * 0x9E37'79B9'7F4A'7C15;
            return keyed_hash(view.level) ^ (parent >> 17);
        }
    };
    struct Equal {
        bool operator()(const auto& one, const auto& other) const noexcept {
            const PlaceView a = view_of(one);
            const PlaceView b = view_of(other);
            return a.parent == b.parent && a.level == b.level;
        }
    };
    /// Grows in steps, since strangers fill it: 500 clients may hold 800,000 nodes.
    using Nodes = SteppedHashSet<Node, Hash, Equal>;

    const Node* child(const Node& parent, std::string_view level) const;
    void pin(const Node& node) { ++node.pins; }
    /// Tells how many nodes went with it.
    std::size_t unpin(const Node& node);
    /// From the node up, each that no filter passes through and no match stands at goes. Tells how many went: as many
    /// as the levels of one filter at most.
    std::size_t prune(const Node* node);

    Node root_{nullptr, ""};
    Nodes nodes_;
    /// The number of the subscription added last.
    std::uint64_t added_ = 0;
};

/// A topic's way through a `FilterTree`, which may stop after any number of steps and go on later, whatever filters
/// come and go meanwhile. It pins the nodes where it stands, so that none of them goes before it lets go of them.
/// It finds only subscriptions added before it began: its message was published, and kept if retained, before any
/// that comes later, which gets it among the retained messages or not at all, as if the match took no time.
class FilterMatch {
public:
    /// The topic's text must outlive the match.
    FilterMatch(FilterTree& tree, std::string_view topic);
    FilterMatch(FilterMatch&& other) noexcept;
    FilterMatch& operator=(FilterMatch&&) = delete;
    ~FilterMatch();

    /// Visits at most `steps` nodes, takes those it visits off `steps`, and adds the subscribers of each filter that
    /// matches to `found`, a session once for each such filter. Tells whether the match is over. A node that goes once
    /// the match lets go of it is a step too, since many filters that went meanwhile may leave a chain behind each.
    /// The last step may take the nodes of one filter.
    bool go_on(std::size_t& steps, std::vector<Subscriber>& found);

    /// What the match holds.
    std::size_t bytes() const { return sizeof(FilterMatch) + (reached_.capacity() + next_.capacity()) * sizeof(void*); }

private:
    using Node = FilterTree::Node;

    void take(const Node* node, std::vector<Subscriber>& found) const;
    const Node* hash_below(const Node& node) const { return node.has_hash ? tree_->child(node, "#") : nullptr; }
    void reach(const Node* node);

    FilterTree* tree_;
    /// The number of the last subscription that it finds.
    std::uint64_t newest_;
    /// The levels after `level`.
    LevelCursor levels_;
    std::string_view level_;
    /// A filter that begins with a wildcard matches no topic that begins with "$".
    bool is_reserved_;
    /// Whether the nodes reached are those of the whole topic.
    bool is_final_ = false;
    /// The nodes that the levels before `level` lead to, each once, from `at` on still to be visited, and those that
    /// `level` leads to from the ones visited. All but the root are pinned.
    std::vector<const Node*> reached_;
    std::size_t at_ = 0;
    std::vector<const Node*> next_;
};

} // namespace tallowick::mqtt
