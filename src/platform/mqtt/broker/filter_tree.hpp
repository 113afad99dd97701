#pragma once

#include "platform/crypto/keyed_hash.hpp"
#include "platform/mqtt/broker/level_place.hpp"
#include "platform/mqtt/broker/subscriber.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallowick::mqtt {

/// What each level of a filter takes beyond its bytes: a node with its entry in the table of levels (64 bytes as the
/// allocator counts them) and its share of the table's buckets (8 to 16). Measured by the tree's test. A level of more
/// than 15 bytes keeps its text apart, which the filter's bytes count.
inline constexpr std::size_t filter_level_cost = 80;

/// The filters of all sessions as a tree of their levels, which a topic walks along its own: a look-up costs in
/// proportion to the topic's levels and to the filters that match it, not to all that are held.
class FilterTree {
public:
    FilterTree() = default;
    FilterTree(const FilterTree&) = delete;
    FilterTree& operator=(const FilterTree&) = delete;

    /// Adds the session to the filter's subscribers, or changes its QoS there.
    void add(std::string_view filter, Subscriber subscriber);
    void remove(std::string_view filter, SessionId session);
    /// Adds the subscribers of each filter that matches the topic. A session comes once for each such filter.
    void collect(std::string_view topic, std::vector<Subscriber>& found) const;

    /// The nodes below the root. A node goes as soon as no filter passes through it.
    std::size_t size() const { return nodes_.size(); }

private:
    struct Node {
        /// Those of the filter that ends here, if any.
        std::unique_ptr<std::map<SessionId, Qos>> subscribers;
        std::uint32_t children = 0;
        bool has_plus = false;
        bool has_hash = false;
    };

    /// A wildcard level's text is "+" or "#".
    using Place = LevelPlace<Node>;
    using PlaceView = LevelPlaceView<Node>;
    /// Keyed, since the levels are texts that clients choose. Not `noexcept`, so that the table keeps each node's hash
    /// rather than compute it again at each step through a bucket.
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(const auto& place) const {
            const PlaceView view = view_of(place);
            // Spreads the parents' addresses, which differ mostly in their middle bits.
            const auto parent = reinterpret_cast<std::uintptr_t>(view.parent) * 0x9E37'79B9'7F4A'7C15;
            return keyed_hash(view.level) ^ (parent >> 17);
        }
    };
    struct Equal {
        using is_transparent = void;
        bool operator()(const auto& one, const auto& other) const noexcept {
            const PlaceView a = view_of(one);
            const PlaceView b = view_of(other);
            return a.parent == b.parent && a.level == b.level;
        }
    };
    using Nodes = std::unordered_map<Place, Node, Hash, Equal>;

    const Node* child(const Node& parent, std::string_view level) const;

    Node root_;
    Nodes nodes_;
};

} // namespace tallowick::mqtt
