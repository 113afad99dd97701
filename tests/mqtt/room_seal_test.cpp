#include "mqtt/room_seal.hpp"
#include "platform/base/hex.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

const std::string key = "808182838485868788898a8b8c8d8e8f909192939495969798999a9b9c9d9e9f";

// The vector of draft-irtf-cfrg-xchacha-03, A.3.1, with its associated data in the place of the topic.
TEST(RoomSeal, OpensThePublishedVector) {
    const std::string nonce = "404142434445464748494a4b4c4d4e4f5051525354555657";
    const std::string ciphertext = "bd6d179d3e83d43b9576579493c0e939572a1700252bfaccbed2902c21396cbb"
                                   "731c7f1b0b4aa6440bf3a82f4eda7e39ae64c6708c54c216cb96b72e1213b452"
                                   "2f8c9ba40db5d945b11b69b982c1bb9e3f3fac2bc369488f76b2383565d3fff9"
                                   "21f9664c97637da9768812f615c68b13b52e";
    const std::string tag = "c0875924c1c7987947deafd8780acf49";
    EXPECT_EQ(unwrap(room_open(key, unwrap(from_hex("50515253c0c1c2c3c4c5c6c7")),
                               unwrap(from_hex(nonce + ciphertext + tag)))),
              "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
              "would be it.");
}

TEST(RoomSeal, OpensOnlyWithItsKeyOnItsTopicAndUnchanged) {
    const std::string sealed = unwrap(room_seal(key, "topic", ""));
    EXPECT_EQ(sealed.size(), 40);
    EXPECT_NE(unwrap(room_seal(key, "topic", "")), sealed);

    std::string changed = sealed;
    changed.back() ^= 1;
    const std::tuple<std::string, const char*, std::string, const char*> cases[] = {
        {key, "topic", sealed, "ok"},
        {"808182838485868788898A8B8C8D8E8F909192939495969798999A9B9C9D9E9F", "topic", sealed, "ok"},
        {std::string(64, '0'), "topic", sealed, "Authentication failed"},
        {key, "other", sealed, "Authentication failed"},
        {key, "topic", changed, "Authentication failed"},
        {"odd", "topic", sealed.substr(1), "Invalid packet"},
        {"odd", "topic", sealed, "Odd number of digits"},
        {"0g", "topic", sealed, "Invalid character 'g' at position 1"},
        {key.substr(2), "topic", sealed, "Invalid room key"},
    };
    for (const auto& [tried_key, topic, payload, outcome] : cases) {
        EXPECT_EQ(message_of(room_open(tried_key, topic, payload)), outcome) << tried_key << " on " << topic;
    }
    EXPECT_EQ(message_of(room_seal(key + "00", "topic", "")), "Invalid room key");
}

TEST(RoomSeal, AMessageIsBoundedWithItsPrefix) {
    const std::string plaintext(2'096'895 - 40 - 6, 'x');
    const std::string message = unwrap(room_message(key, "topic", plaintext, "ticket"));
    EXPECT_TRUE(message.starts_with("ticket"));
    EXPECT_TRUE(unwrap(room_open(key, "topic", message.substr(6))) == plaintext);
    EXPECT_EQ(message_of(room_message(key, "topic", plaintext, "tickets")), "Payload too large");
}

} // namespace
} // namespace tallowick
