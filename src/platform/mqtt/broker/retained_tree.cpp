#include "platform/mqtt/broker/retained_tree.hpp"

#include "platform/mqtt/broker/topic_levels.hpp"

#include <utility>

namespace tallowick::mqtt {

/// One search's way through the tree, depth first, with the stack of the nodes above where it stands.
class RetainedTree::Walk {
public:
    Walk(const RetainedTree& tree, std::string_view filter, std::uint64_t newest) : tree_(tree), newest_(newest) {
        for (LevelCursor levels(filter); !levels.done();) {
            filter_.push_back(levels.next());
        }
        has_hash_ = filter_.back() == "#";
        // A filter that begins with a wildcard matches no topic that begins with "$".
        skips_reserved_ = filter_.front() == "+" || filter_.front() == "#";
        open(tree_.root_, {});
    }

    /// Stands where an earlier walk stopped: before the node of `next`, or where it would be if it has gone.
    void resume(std::string_view next) {
        for (LevelCursor levels(next); !levels.done();) {
            const std::string_view level = levels.next();
            Frame& frame = frames_.back();
            if (frame.choice == Choice::all) {
                frame.next = tree_.nodes_.lower_bound(PlaceView{frame.node, level});
                if (levels.done() || !is_child(frame, frame.next) || frame.next->first.level.view() != level) {
                    return;
                }
                const auto child = frame.next++;
                open(child->second, level);
            } else if (frame.choice == Choice::literal && !levels.done()) {
                frame.literal_to_come = false;
                const auto child = tree_.nodes_.find(PlaceView{frame.node, level});
                if (level != filter_[depth()] || child == tree_.nodes_.end()) {
                    return;
                }
                open(child->second, level);
            } else {
                return;
            }
        }
    }

    /// Visits at most `steps` nodes, and takes those it visits off them. When they are not enough, tells in `next`
    /// where to go on.
    bool run(std::size_t& steps, std::vector<SharedMessage>& found, std::optional<std::string>& next) {
        while (!frames_.empty()) {
            const auto child = next_child(frames_.back());
            if (child == tree_.nodes_.end()) {
                frames_.pop_back();
                continue;
            }
            const std::string_view level = child->first.level.view();
            if (steps == 0) {
                next = topic_below(level);
                return false;
            }
            --steps;
            const Node& node = child->second;
            if (node.has_message && node.message->number <= newest_ && matches_below()) {
                found.push_back(node.message->message);
            }
            open(node, level);
        }
        return true;
    }

private:
    enum class Choice { none, literal, all };

    struct Frame {
        const Node* node;
        std::string_view level;
        /// Which of the node's children the filter may lead to: none, the one of the filter's level, or all of them.
        Choice choice;
        bool literal_to_come = true;
        Nodes::const_iterator next;
    };

    /// Of the node on top of the stack.
    std::size_t depth() const { return frames_.size() - 1; }

    void open(const Node& node, std::string_view level) {
        const Choice choice = node.children > 0 ? choice_at(frames_.size()) : Choice::none;
        const auto first = choice == Choice::all ? tree_.nodes_.lower_bound(PlaceView{&node, {}}) : tree_.nodes_.end();
        frames_.push_back({.node = &node, .level = level, .choice = choice, .next = first});
    }

    /// Which children of a node at that depth the filter may lead to.
    Choice choice_at(std::size_t depth) const {
        if (has_hash_ && depth + 1 >= filter_.size()) {
            return Choice::all;
        }
        if (depth < filter_.size()) {
            return filter_[depth] == "+" ? Choice::all : Choice::literal;
        }
        return Choice::none;
    }

    bool is_child(const Frame& frame, Nodes::const_iterator entry) const {
        return entry != tree_.nodes_.end() && entry->first.parent == frame.node;
    }

    /// The next child of the node on top to visit, or the end of the tree's nodes when there is none.
    Nodes::const_iterator next_child(Frame& frame) const {
        if (frame.choice == Choice::literal && std::exchange(frame.literal_to_come, false)) {
            return tree_.nodes_.find(PlaceView{frame.node, filter_[depth()]});
        }
        while (frame.choice == Choice::all && is_child(frame, frame.next)) {
            const auto child = frame.next++;
            if (!skips_reserved_ || depth() != 0 || !child->first.level.view().starts_with('$')) {
                return child;
            }
        }
        return tree_.nodes_.end();
    }

    /// Whether the filter matches the topic of a child of the node on top. "a/#" matches "a" too.
    bool matches_below() const {
        const std::size_t levels = frames_.size();
        return has_hash_ ? levels + 1 >= filter_.size() : levels == filter_.size();
    }

    std::string topic_below(std::string_view level) const {
        std::string topic;
        for (std::size_t at = 1; at < frames_.size(); ++at) {
            topic.append(frames_[at].level).push_back('/');
        }
        return topic.append(level);
    }

    const RetainedTree& tree_;
    const std::uint64_t newest_;
    std::vector<std::string_view> filter_;
    bool has_hash_ = false;
    bool skips_reserved_ = false;
    std::vector<Frame> frames_;
};

SharedMessage RetainedTree::put(SharedMessage message) {
    Node* node = &root_;
    for (LevelCursor levels(message->topic); !levels.done();) {
        const std::string_view level = levels.next();
        auto entry = nodes_.lower_bound(PlaceView{node, level});
        if (entry == nodes_.end() || entry->first.parent != node || entry->first.level.view() != level) {
            entry =
                nodes_.emplace_hint(entry, std::piecewise_construct, std::forward_as_tuple(node, level), std::tuple());
            ++node->children;
        }
        node = &entry->second;
    }
    SharedMessage replaced;
    if (node->has_message) {
        replaced = std::move(node->message->message);
        oldest_first_.erase(node->message);
    }
    node->message = oldest_first_.insert(oldest_first_.end(), {std::move(message), ++kept_});
    node->has_message = true;
    return replaced;
}

SharedMessage RetainedTree::take(std::string_view topic) {
    std::vector<Nodes::iterator> path;
    const Node* parent = &root_;
    for (LevelCursor levels(topic); !levels.done();) {
        const auto entry = nodes_.find(PlaceView{parent, levels.next()});
        if (entry == nodes_.end()) {
            return nullptr;
        }
        path.push_back(entry);
        parent = &entry->second;
    }
    Node& end = path.back()->second;
    if (!end.has_message) {
        return nullptr;
    }
    SharedMessage taken = std::move(end.message->message);
    oldest_first_.erase(end.message);
    end.has_message = false;
    // From the end up, each node that keeps nothing any more goes.
    while (!path.empty() && !path.back()->second.has_message && path.back()->second.children == 0) {
        const auto entry = path.back();
        path.pop_back();
        --(path.empty() ? root_ : path.back()->second).children;
        nodes_.erase(entry);
    }
    return taken;
}

bool RetainedTree::search(RetainedSearch& search, std::size_t& steps, std::vector<SharedMessage>& found) const {
    Walk walk(*this, search.filter, search.newest);
    if (search.next) {
        // The way back down is not counted, so that every call goes further. It has no more levels than a topic.
        walk.resume(*search.next);
    }
    return walk.run(steps, found, search.next);
}

} // namespace tallowick::mqtt
