/*
 * Checks the limits on names and on message lines with their speakers, mostly right at the edge of
 * what passes.
 */
#include "accounts/text_checks.hpp"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

using namespace std::string_literals;

TEST(TextChecks, NamesAreCountedInCharactersAndHoldNoControls) {
    // "éééé" is 8 bytes but 4 characters. Outer spaces count as well: " ab " just fits, and " abc
    // " below is one too long.
    for (const std::string& name : {"abcd"s, "éééé"s, " ab "s, "a\u00a0b"s}) {
        EXPECT_TRUE(valid_text(name, 4)) << name;
    }
    // The s suffix keeps what follows a NUL, so "a\0b" arrives with all three characters.
    for (const std::string& name : {""s, " \u3000"s, "ééééé"s, " abc "s, "a\tb"s, "a\0b"s, "a\x7f"s, "a\u0085b"s}) {
        EXPECT_FALSE(valid_text(name, 4)) << name;
    }
}

TEST(TextChecks, LinesMayHoldControlsButNoNulAndTheirSpeakerMayBeEmpty) {
    EXPECT_TRUE(check_text_input("a\tb\n", ""));
    EXPECT_TRUE(check_text_input(std::string(262'144, 'x'), std::string(200, 'x')));

    for (const std::string& body : {""s, " \r\n"s, "a\0b"s, std::string(262'145, 'x')}) {
        EXPECT_FALSE(check_text_input(body, "")) << body.size();
    }
    for (const std::string& speaker : {" "s, "a\nb"s, std::string(201, 'x')}) {
        EXPECT_FALSE(check_text_input("a", speaker)) << speaker;
    }
}

} // namespace
} // namespace tallowick
