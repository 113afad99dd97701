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

/// U+0000 to U+001F and U+007F to U+009F. A receiver may close a connection that sends them, and no room topic holds
/// them. In valid UTF-8 the upper ones are 0xC2 followed by 0x80 to 0x9F.
bool has_control_character(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool is_c1 = byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) <= 0x9F;
        if (byte < 0x20 || byte == 0x7F || is_c1) {
            return true;
        }
    }
    return false;
}

} // namespace

bool is_packet_text(std::string_view text) {
    return text.size() <= std::numeric_limits<std::uint16_t>::max() && !has_control_character(text) && is_utf8(text);
}

bool is_topic(std::string_view text) {
    return !text.empty() && is_packet_text(text) && !has_wildcard(text);
}

bool is_filter(std::string_view text) {
    // A wildcard is a whole level, and "#" only the last. A look at each byte rather than at each level, since one
    // SUBSCRIBE may name a million levels.
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '+' || text[at] == '#') {
            const bool is_last = at + 1 == text.size();
            if ((at > 0 && text[at - 1] != '/') || (!is_last && (text[at] == '#' || text[at + 1] != '/'))) {
                return false;
            }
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
