#include "platform/mqtt/broker/filter_tree.hpp"

#include "platform/mqtt/broker/topic_levels.hpp"

namespace tallowick::mqtt {

void FilterTree::add(std::string_view filter, Subscriber subscriber) {
    Node* node = &root_;
    for (LevelCursor levels(filter); !levels.done();) {
        const std::string_view level = levels.next();
        auto entry = nodes_.find(PlaceView{node, level});
        if (entry == nodes_.end()) {
            entry = nodes_.emplace(std::piecewise_construct, std::forward_as_tuple(node, level), std::tuple()).first;
            ++node->children;
            node->has_plus |= level == "+";
            node->has_hash |= level == "#";
        }
        node = &entry->second;
    }
    if (!node->subscribers) {
        node->subscribers = std::make_unique<std::map<SessionId, Qos>>();
    }
    (*node->subscribers)[subscriber.session] = subscriber.qos;
}

void FilterTree::remove(std::string_view filter, SessionId session) {
    std::vector<Nodes::iterator> path;
    const Node* parent = &root_;
    for (LevelCursor levels(filter); !levels.done();) {
        const auto entry = nodes_.find(PlaceView{parent, levels.next()});
        if (entry == nodes_.end()) {
            return;
        }
        path.push_back(entry);
        parent = &entry->second;
    }
    Node& end = path.back()->second;
    if (!end.subscribers || end.subscribers->erase(session) == 0) {
        return;
    }
    if (end.subscribers->empty()) {
        end.subscribers.reset();
    }
    // From the end up, each node that nothing passes through any more goes.
    while (!path.empty() && !path.back()->second.subscribers && path.back()->second.children == 0) {
        const auto entry = path.back();
        path.pop_back();
        Node& above = path.empty() ? root_ : path.back()->second;
        --above.children;
        const std::string_view level = entry->first.level.view();
        above.has_plus &= level != "+";
        above.has_hash &= level != "#";
        nodes_.erase(entry);
    }
}

void FilterTree::collect(std::string_view topic, std::vector<Subscriber>& found) const {
    const auto take = [&found](const Node* node) {
        if (node && node->subscribers) {
            for (const auto& [session, qos] : *node->subscribers) {
                found.push_back({session, qos});
            }
        }
    };
    const auto hash_below = [this](const Node& node) { return node.has_hash ? child(node, "#") : nullptr; };
    // A filter that begins with a wildcard matches no topic that begins with "$".
    const bool is_reserved = topic.starts_with('$');
    // The nodes that the topic's levels so far lead to, each once.
    std::vector<const Node*> reached{&root_};
    std::vector<const Node*> next;
    LevelCursor levels(topic);
    while (!levels.done() && !reached.empty()) {
        const std::string_view level = levels.next();
        next.clear();
        for (const Node* node : reached) {
            const bool takes_wildcards = !is_reserved || node != &root_;
            if (takes_wildcards) {
                take(hash_below(*node));
            }
            if (const Node* literal = child(*node, level)) {
                next.push_back(literal);
            }
            if (takes_wildcards && node->has_plus) {
                next.push_back(child(*node, "+"));
            }
        }
        reached.swap(next);
    }
    if (levels.done()) {
        for (const Node* node : reached) {
            take(node);
            // "a/#" matches "a" too.
            take(hash_below(*node));
        }
    }
}

const FilterTree::Node* FilterTree::child(const Node& parent, std::string_view level) const {
    const auto entry = nodes_.find(PlaceView{&parent, level});
    return entry == nodes_.end() ? nullptr : &entry->second;
}

} // namespace tallowick::mqtt
