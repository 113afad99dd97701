#pragma once

// Texts that all have one hash under the standard library's `std::hash`, which takes no key: what a client would send
// to turn a table of its texts into one long list.
//
// That hash takes a text in blocks of 8 bytes, and after each block its state is (state ^ mix(block)) * multiplier.
// Two blocks whose mixes differ in the top bit only leave states that differ in the top bit only, since multiplying by
// an odd number keeps that bit where it is; a second such block then cancels it. So a pair of blocks (a, b) with
// mix(a) ^ mix(b) == 2^63 makes "aa" and "bb" interchangeable wherever they stand, and 14 places for one of them make
// 16,384 texts with one hash.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tallowick::test {

inline constexpr std::size_t colliding_text_size = 272;

namespace colliding {

constexpr std::uint64_t multiplier = 0xc6a4'a793'5bd1'e995;
constexpr std::size_t places = 14;
constexpr std::size_t block = 8;
constexpr std::string_view lead = "texts-of-one-hash-texts-of-one-hash-texts-of-one";
static_assert(lead.size() + places * 2 * block == colliding_text_size);

constexpr std::uint64_t inverse_of_multiplier() {
    // Newton's steps: each doubles the bits that are right.
    std::uint64_t inverse = multiplier;
    for (int step = 0; step < 5; ++step) {
        inverse *= 2 - multiplier * inverse;
    }
    return inverse;
}

/// Valid UTF-8 on its own, of characters that a topic level may hold: none below U+0020 or from U+007F to U+009F, and
/// no '/', '+' or '#'.
inline bool is_level_text(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const auto byte = static_cast<unsigned char>(bytes[at]);
        const auto continues = [&](std::size_t count) {
            if (at + count > bytes.size()) {
                return false;
            }
            for (std::size_t next = 1; next < count; ++next) {
                if ((static_cast<unsigned char>(bytes[at + next]) & 0xC0) != 0x80) {
                    return false;
                }
            }
            return true;
        };
        if (byte >= 0x20 && byte < 0x7F) {
            if (byte == '/' || byte == '+' || byte == '#') {
                return false;
            }
            at += 1;
        } else if (byte >= 0xC2 && byte < 0xE0 && continues(2)) {
            // U+0080 to U+009F are control characters.
            if (byte == 0xC2 && static_cast<unsigned char>(bytes[at + 1]) < 0xA0) {
                return false;
            }
            at += 2;
        } else if (byte >= 0xE0 && byte < 0xF0 && continues(3)) {
            const auto second = static_cast<unsigned char>(bytes[at + 1]);
            // Too short a form, or a surrogate.
            if ((byte == 0xE0 && second < 0xA0) || (byte == 0xED && second >= 0xA0)) {
                return false;
            }
            at += 3;
        } else {
            return false;
        }
    }
    return true;
}

inline std::string block_of(std::uint64_t value) {
    std::string bytes(block, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(value & 0xFF);
        value >>= 8;
    }
    return bytes;
}

inline std::uint64_t value_of(std::string_view bytes) {
    std::uint64_t value = 0;
    for (std::size_t at = block; at-- > 0;) {
        value = value << 8 | static_cast<unsigned char>(bytes[at]);
    }
    return value;
}

/// A block of level text made of random characters of one, two and three bytes.
inline std::string random_block(std::mt19937_64& random) {
    std::string bytes;
    while (bytes.size() < block) {
        const std::size_t room = block - bytes.size();
        const std::size_t size = std::min<std::size_t>(room, random() % 3 + 1);
        std::string character;
        if (size == 1) {
            character = static_cast<char>(0x20 + random() % 0x5F);
        } else if (size == 2) {
            const auto point = static_cast<unsigned>(0xA0 + random() % (0x800 - 0xA0));
            character = {static_cast<char>(0xC0 | point >> 6), static_cast<char>(0x80 | (point & 0x3F))};
        } else {
            const auto point = static_cast<unsigned>(0x800 + random() % (0xD800 - 0x800));
            character = {static_cast<char>(0xE0 | point >> 12), static_cast<char>(0x80 | (point >> 6 & 0x3F)),
                         static_cast<char>(0x80 | (point & 0x3F))};
        }
        if (is_level_text(character)) {
            bytes += character;
        }
    }
    return bytes;
}

/// Two blocks of level text whose mixes differ in the top bit only. The mix multiplies, then folds the top 17 bits
/// onto the bottom ones, then multiplies again, so the values times the multiplier must differ in bits 63 and 16.
inline std::pair<std::string, std::string> swappable_blocks() {
    constexpr std::uint64_t difference = std::uint64_t{1} << 63 | std::uint64_t{1} << 16;
    std::mt19937_64 random(272);
    for (;;) {
        std::string one = random_block(random);
        std::string other = block_of((value_of(one) * multiplier ^ difference) * inverse_of_multiplier());
        if (is_level_text(other)) {
            return {std::move(one), std::move(other)};
        }
    }
}

} // namespace colliding

/// `count` distinct texts of `colliding_text_size` bytes, at most 16,384, that all have one `std::hash`. Each is a
/// valid topic and filter of one level.
inline std::vector<std::string> colliding_texts(std::size_t count) {
    using namespace colliding;
    const auto [one, other] = swappable_blocks();
    std::vector<std::string> texts;
    for (std::size_t number = 0; number < count; ++number) {
        std::string text(lead);
        for (std::size_t place = 0; place < places; ++place) {
            const std::string& chosen = (number >> place & 1) != 0 ? other : one;
            text += chosen + chosen;
        }
        texts.push_back(std::move(text));
    }
    return texts;
}

/// As many distinct texts of the same size that share no hash, to compare with.
inline std::vector<std::string> control_texts(std::size_t count) {
    std::vector<std::string> texts;
    for (std::size_t number = 0; number < count; ++number) {
        std::string text = "control-" + std::to_string(number) + "-";
        text.resize(colliding_text_size, 'c');
        texts.push_back(std::move(text));
    }
    return texts;
}

} // namespace tallowick::test
