#include "platform/mqtt/topic.hpp"

#include "platform/base/text.hpp"

#include <cstdint>
#include <limits>

namespace tallowick::mqtt {
namespace {

/// The levels of a topic or a filter, from the left. An empty level counts: "a/" has two.
class Levels {
public:
    explicit Levels(std::string_view text) : rest_(text) {}

    bool empty() const { return empty_; }

    std::string_view take() {
        const std::string_view level = rest_.substr(0, rest_.find('/'));
        empty_ = level.size() == rest_.size();
        rest_.remove_prefix(empty_ ? level.size() : level.size() + 1);
        return level;
    }

private:
    std::string_view rest_;
    bool empty_ = false;
};

} // namespace

bool is_packet_text(std::string_view text) {
    return text.size() <= std::numeric_limits<std::uint16_t>::max() && !text.contains('\0') && is_utf8(text);
}

bool is_topic(std::string_view text) {
    return !text.empty() && is_packet_text(text) && !has_wildcard(text);
}

bool is_filter(std::string_view text) {
    for (Levels levels(text); !levels.empty();) {
        const std::string_view level = levels.take();
        if (has_wildcard(level) && level != "+" && !(level == "#" && levels.empty())) {
            return false;
        }
    }
    return !text.empty() && is_packet_text(text);
}

bool has_wildcard(std::string_view filter) {
    return filter.contains('+') || filter.contains('#');
}

bool matches(std::string_view filter, std::string_view topic) {
    if (topic.starts_with('$') && !filter.starts_with('$')) {
        return false;
    }
    Levels found(topic);
    for (Levels wanted(filter); !wanted.empty();) {
        const std::string_view level = wanted.take();
        if (level == "#") {
            return true;
        }
        if (found.empty() || (found.take() != level && level != "+")) {
            return false;
        }
    }
    return found.empty();
}

} // namespace tallowick::mqtt
