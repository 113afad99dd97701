#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallowick::mqtt {

/// The text of one level in a tree of topic levels. It takes 16 bytes, half of a `std::string`, since a tree holds one
/// for each level of everything it keeps; a text of more than 15 bytes lives apart.
class LevelText {
public:
    explicit LevelText(std::string_view text) {
        if (text.size() <= most_inside) {
            std::memcpy(bytes_.data(), text.data(), text.size());
            bytes_[tag_at] = static_cast<char>(text.size());
        } else {
            char* apart = new char[text.size()];
            std::memcpy(apart, text.data(), text.size());
            const auto size = static_cast<Size>(text.size());
            std::memcpy(bytes_.data(), static_cast<const void*>(&apart), sizeof apart);
            std::memcpy(bytes_.data() + sizeof apart, &size, sizeof size);
            bytes_[tag_at] = is_apart;
        }
    }
    LevelText(const LevelText&) = delete;
    LevelText& operator=(const LevelText&) = delete;
    ~LevelText() {
        if (bytes_[tag_at] == is_apart) {
            delete[] apart();
        }
    }

    std::string_view view() const {
        if (bytes_[tag_at] != is_apart) {
            return {bytes_.data(), static_cast<std::size_t>(bytes_[tag_at])};
        }
        Size size;
        std::memcpy(&size, bytes_.data() + sizeof(char*), sizeof size);
        return {apart(), size};
    }

private:
    /// A level is part of a packet's text, so it has fewer than 65,536 bytes.
    using Size = std::uint32_t;
    static constexpr std::size_t most_inside = 15;
    static constexpr std::size_t tag_at = 15;
    /// In the last byte, instead of the size of a text that is kept inside.
    static constexpr char is_apart = 16;

    char* apart() const {
        char* apart;
        std::memcpy(static_cast<void*>(&apart), bytes_.data(), sizeof apart);
        return apart;
    }

    alignas(char*) std::array<char, 16> bytes_{};
};

static_assert(sizeof(LevelText) == 16);

} // namespace tallowick::mqtt
