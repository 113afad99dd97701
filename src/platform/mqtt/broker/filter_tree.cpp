/*
 * Keeps the filters as nodes in one hash set, each keyed by its parent's address and its level's
 * text, and walks topics down them. Adding a filter makes the nodes it lacks, and removing one
 * prunes upward whatever nothing needs any more. A match goes breadth first, one topic level at a
 * time, and can pause between nodes because those it has yet to visit are pinned. Removal and
 * unpinning share the same pruning, so whichever lets go of a node last takes it away. A match
 * points into its tree and must end before the tree does.
 */
#include "platform/mqtt/broker/filter_tree.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace tallowick::mqtt {

void FilterTree::add(std::string_view filter, Subscriber subscriber) {
    const Node* node = &root_;
    for (LevelCursor levels(filter); !levels.done();) {
        const PlaceView place{node, levels.next()};
        const std::size_t hash = Hash()(place);
        const Node* next = nodes_.find(place, hash);
        if (!next) {
            next = &nodes_.emplace(hash, node, place.level);
            ++node->children;
            node->has_plus |= place.level == "+";
            node->has_hash |= place.level == "#";
        }
        node = next;
    }
    if (!node->subscribers) {
        node->subscribers = std::make_unique<std::map<SessionId, Subscribed>>();
    }
    // Only a new entry uses up a number. With `added_` at 7 it gets 8, which a match begun at 7
    // skips. A repeat keeps its old number, so that a match under way still finds it.
    const auto [entry, is_new] = node->subscribers->try_emplace(subscriber.session, subscriber.qos, added_ + 1);
    if (is_new) {
        ++added_;
    } else {
        entry->second.qos = subscriber.qos;
    }
}

std::size_t FilterTree::remove(std::string_view filter, SessionId session) {
    std::size_t visited = 0;
    const Node* node = &root_;
    for (LevelCursor levels(filter); !levels.done(); ++visited) {
        node = nodes_.find(PlaceView{node, levels.next()});
        if (!node) {
            // The missing level is not counted: "a/b" gives 1 if only "a" is there, and 0 if not
            // even that is.
            return visited;
        }
    }
    if (!node->subscribers || node->subscribers->erase(session) == 0) {
        return visited;
    }
    if (node->subscribers->empty()) {
        // Pruning takes a null pointer to mean that no filter ends here, so an empty map must not
        // stay.
        node->subscribers.reset();
    }
    return visited + prune(node);
}

void FilterTree::collect(std::string_view topic, std::vector<Subscriber>& found) {
    FilterMatch match(*this, topic);
    std::size_t steps = std::numeric_limits<std::size_t>::max();
    match.go_on(steps, found);
}

const FilterTree::Node* FilterTree::child(const Node& parent, std::string_view level) const {
    return nodes_.find(PlaceView{&parent, level});
}

std::size_t FilterTree::unpin(const Node& node) {
    // Most nodes that a match passes lead on to others, and stay.
    if (--node.pins == 0 && node.children == 0 && !node.subscribers) {
        return prune(&node);
    }
    return 0;
}

std::size_t FilterTree::prune(const Node* node) {
    std::size_t pruned = 0;
    // If "a/b/c" was the only filter, three nodes go. If "a/b" has subscribers too, the climb
    // stops there after one.
    for (; node != &root_ && !node->subscribers && node->children == 0 && node->pins == 0; ++pruned) {
        const Node& above = *node->place.parent;
        --above.children;
        // This views the node's own text, so the flags must be settled before the node is erased.
        const std::string_view level = node->place.level.view();
        above.has_plus &= level != "+";
        above.has_hash &= level != "#";
        nodes_.erase(*node);
        node = &above;
    }
    return pruned;
}

FilterMatch::FilterMatch(FilterTree& tree, std::string_view topic)
    : tree_(&tree), newest_(tree.added_), levels_(topic), level_(levels_.next()), is_reserved_(topic.starts_with('$')),
      reached_{&tree.root_} {}

FilterMatch::FilterMatch(FilterMatch&& other) noexcept
    : tree_(other.tree_), newest_(other.newest_), levels_(other.levels_), level_(other.level_),
      is_reserved_(other.is_reserved_), is_final_(other.is_final_), reached_(std::exchange(other.reached_, {})),
      at_(std::exchange(other.at_, 0)), next_(std::exchange(other.next_, {})) {}

FilterMatch::~FilterMatch() {
    // Nodes before `at_` were unpinned when they were visited, and the root is never pinned.
    for (std::size_t at = at_; at < reached_.size(); ++at) {
        if (reached_[at] != &tree_->root_) {
            tree_->unpin(*reached_[at]);
        }
    }
    for (const Node* node : next_) {
        tree_->unpin(*node);
    }
}

bool FilterMatch::go_on(std::size_t& steps, std::vector<Subscriber>& found) {
    for (;;) {
        if (at_ == reached_.size()) {
            // With no node left to stand at, no longer filter can match, even if the topic has
            // more levels.
            if (is_final_ || next_.empty()) {
                return true;
            }
            reached_.swap(next_);
            next_.clear();
            at_ = 0;
            // Once the last level has led to its nodes, what ends at them is taken.
            is_final_ = levels_.done();
            if (!is_final_) {
                level_ = levels_.next();
            }
            continue;
        }
        if (steps == 0) {
            return false;
        }
        --steps;
        const Node* node = reached_[at_++];
        if (is_final_) {
            take(node, found);
            // "a/#" matches "a" too.
            take(hash_below(*node), found);
        } else {
            // Only the first level is barred: "#" does not match "$a/b", but "$a/#" does.
            const bool takes_wildcards = !is_reserved_ || node != &tree_->root_;
            if (takes_wildcards) {
                take(hash_below(*node), found);
            }
            if (const Node* literal = tree_->child(*node, level_)) {
                reach(literal);
            }
            if (takes_wildcards && node->has_plus) {
                reach(tree_->child(*node, "+"));
            }
        }
        if (node != &tree_->root_) {
            // This comes last, since the node may be erased here.
            steps -= std::min(steps, tree_->unpin(*node));
        }
    }
}

void FilterMatch::take(const Node* node, std::vector<Subscriber>& found) const {
    if (node && node->subscribers) {
        for (const auto& [session, subscribed] : *node->subscribers) {
            if (subscribed.number <= newest_) {
                found.push_back({session, subscribed.qos});
            }
        }
    }
}

void FilterMatch::reach(const Node* node) {
    tree_->pin(*node);
    next_.push_back(node);
}

} // namespace tallowick::mqtt
