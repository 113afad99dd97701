#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tallowick::mqtt {

/// Takes the levels of a topic or a filter from the left. An empty level counts: "a/" has two, and "" has one.
class LevelCursor {
public:
    explicit LevelCursor(std::string_view text) : rest_(text) {}

    bool done() const { return done_; }

    std::string_view next() {
        const std::size_t slash = rest_.find('/');
        const std::string_view level = rest_.substr(0, slash);
        done_ = slash == std::string_view::npos;
        rest_.remove_prefix(done_ ? rest_.size() : slash + 1);
        return level;
    }

private:
    std::string_view rest_;
    bool done_ = false;
};

inline std::size_t level_count(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count(text, '/')) + 1;
}

} // namespace tallowick::mqtt
