#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tallowick {

/// The two halves of a SipHash key.
using SipKey = std::array<std::uint64_t, 2>;

/// SipHash with `Rounds` rounds for each block of 8 bytes and `FinalRounds` at the end. SipHash-2-4 is its standard
/// form; SipHash-1-3 spreads texts as well for a table, in about half the time. Inline, since a table's look-up of a
/// short text is mostly the cost of the call.
template <int Rounds, int FinalRounds>
std::uint64_t siphash(std::string_view text, const SipKey& key) {
    static_assert(std::endian::native == std::endian::little);
    std::uint64_t v0 = key[0] ^ 0x736f'6d65'7073'6575;
    std::uint64_t v1 = key[1] ^ 0x646f'7261'6e64'6f6d;
    std::uint64_t v2 = key[0] ^ 0x6c79'6765'6e65'7261;
    std::uint64_t v3 = key[1] ^ 0x7465'6462'7974'6573;
    const auto round = [&] {
        v0 += v1;
        v1 = std::rotl(v1, 13) ^ v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16) ^ v2;
        v0 += v3;
        v3 = std::rotl(v3, 21) ^ v0;
        v2 += v1;
        v1 = std::rotl(v1, 17) ^ v2;
        v2 = std::rotl(v2, 32);
    };
    const auto absorb = [&](std::uint64_t block) {
        v3 ^= block;
        for (int count = 0; count < Rounds; ++count) {
            round();
        }
        v0 ^= block;
    };
    const std::size_t whole = text.size() / 8 * 8;
    for (std::size_t at = 0; at < whole; at += 8) {
        std::uint64_t block;
        std::memcpy(&block, text.data() + at, sizeof block);
        absorb(block);
    }
    // The last bytes, and the length's low byte at the top.
    std::uint64_t last = static_cast<std::uint64_t>(text.size()) << 56;
    for (std::size_t at = whole; at < text.size(); ++at) {
        last |= static_cast<std::uint64_t>(static_cast<unsigned char>(text[at])) << (at - whole) * 8;
    }
    absorb(last);
    v2 ^= 0xff;
    for (int count = 0; count < FinalRounds; ++count) {
        round();
    }
    return v0 ^ v1 ^ v2 ^ v3;
}

} // namespace tallowick
