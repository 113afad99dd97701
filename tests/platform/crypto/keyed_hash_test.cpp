#include "platform/base/text.hpp"
#include "platform/crypto/keyed_hash.hpp"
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
    EXPECT_EQ(std::set(texts.begin(), texts.end()).size(), texts.size());
    EXPECT_EQ(standard.size(), 1);
    EXPECT_EQ(keyed.size(), texts.size());
}

} // namespace
} // namespace tallowick
