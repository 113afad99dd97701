/*
 * Holds the keyed hash to two things: that it tells apart texts which collide under the standard
 * library's hash, and that its SipHash agrees with libsodium's for the same key.
 */
#include "platform/base/text.hpp"
#include "platform/crypto/keyed_hash.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/sodium_init.hpp"
#include "support/colliding_texts.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace tallowick {
namespace {

TEST(KeyedHash, SpreadsTextsThatShareTheStandardHash) {
    const std::vector<std::string> texts = test::colliding_texts(16'384);
    std::set<std::size_t> standard;
    std::set<std::uint64_t> keyed;
    for (const std::string& text : texts) {
        EXPECT_EQ(text.size(), test::colliding_text_size);
        EXPECT_TRUE(is_utf8(text));
        standard.insert(std::hash<std::string_view>()(text));
        keyed.insert(keyed_hash(text));
        EXPECT_EQ(keyed_hash(text), KeyedTextHash()(std::string(text)));
    }
    // The texts must be distinct: were some repeated, a single standard hash would prove less and
    // the keyed count could not match.
    EXPECT_EQ(std::set(texts.begin(), texts.end()).size(), texts.size());
    EXPECT_EQ(standard.size(), 1);
    // With 64-bit hashes, a chance collision among 16,384 texts has odds of about 1 in 2^37, so
    // exact equality can be asked for.
    EXPECT_EQ(keyed.size(), texts.size());
}

// The rounds are what sets the two forms apart, so the standard one, as libsodium computes it, checks both.
TEST(KeyedHash, ComputesSipHashAsLibsodiumDoes) {
    prepare_sodium();
    std::array<unsigned char, crypto_shorthash_KEYBYTES> key;
    crypto_shorthash_keygen(key.data());
    SipKey halves;
    std::memcpy(halves.data(), key.data(), sizeof halves);
    const std::string text = random_bytes(64);
    // Sizes 0 to 64 take SipHash through every remainder of its 8-byte blocks, the empty text
    // included.
    for (std::size_t size = 0; size <= text.size(); ++size) {
        const std::string_view part(text.data(), size);
        std::uint64_t expected = 0;
        crypto_shorthash(reinterpret_cast<unsigned char*>(&expected),
                         reinterpret_cast<const unsigned char*>(part.data()), part.size(), key.data());
        EXPECT_EQ((siphash<2, 4>(part, halves)), expected) << size << " bytes";
        EXPECT_NE((siphash<1, 3>(part, halves)), expected) << size << " bytes";
    }
}

} // namespace
} // namespace tallowick
