#pragma once

#include "platform/mqtt/broker/level_text.hpp"

#include <string_view>

namespace tallowick::mqtt {

/// Where a node of a tree of topic levels stands: its parent, and the text of its level. A tree keeps its nodes by it,
/// and finds them by a `LevelPlaceView`, which copies no text.
template <class Node>
struct LevelPlace {
    LevelPlace(const Node* parent, std::string_view level) : parent(parent), level(level) {}
    const Node* parent;
    LevelText level;
};

template <class Node>
struct LevelPlaceView {
    const Node* parent;
    std::string_view level;
};

template <class Node>
LevelPlaceView<Node> view_of(const LevelPlace<Node>& place) {
    return {place.parent, place.level.view()};
}

template <class Node>
LevelPlaceView<Node> view_of(const LevelPlaceView<Node>& place) {
    return place;
}

} // namespace tallowick::mqtt
