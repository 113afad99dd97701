/*
 * Holds the error report, the text helpers and the address parser to literal inputs and outputs,
 * each test on its own with no state shared between them.
 */
#include "platform/base/address.hpp"
#include "platform/base/error.hpp"
#include "platform/base/text.hpp"

#include <gtest/gtest.h>

namespace tallowick {
namespace {

TEST(ErrorReport, NumbersItsCausesOnlyWhenThereAreSeveral) {
    EXPECT_EQ(error_report(Error("a")), "Error: a");
    EXPECT_EQ(error_report(Error("a", Error("b\nc"))), "Error: a\n\nCaused by:\n    b\n    c");
    EXPECT_EQ(error_report(Error("a", Error("b\nc", Error("d")))),
              "Error: a\n\nCaused by:\n    0: b\n       c\n    1: d");
}

TEST(Text, EachInvalidSequenceBecomesOneReplacement) {
    // A sequence cut short after a good start is one fault, so E2 82 before z gives one
    // replacement. Bytes that can neither start nor continue a valid sequence count singly, so ED
    // A0 80 gives three.
    const std::pair<std::string, std::string> cases[] = {
        {"aé€😀", "aé€😀"},
        {"\xE2\x82z", "\uFFFDz"},
        {"\xC0\x80", "\uFFFD\uFFFD"},
        {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", "\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF0\x9F\x98", "\uFFFD"},
        // A fault after a run of ASCII, and ASCII after one.
        {"plain\xFF"
         "text",
         "plain\uFFFDtext"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(to_utf8_lossy(bytes), text);
        // Lossy conversion changes nothing in valid text, so the comparison doubles as the
        // verdict: true for the first case, false for the others.
        EXPECT_EQ(is_utf8(bytes), bytes == text);
    }
}

TEST(Text, WhiteSpaceIsUnicodes) {
    EXPECT_EQ(trim("\u00A0\t à b\u3000\n"), "à b");
    EXPECT_TRUE(is_blank("\u2003\u2028"));
    EXPECT_FALSE(is_blank("\u200B"));
}

TEST(SocketAddress, IsAnIpAddressAndAPort) {
    EXPECT_EQ(to_string(unwrap(parse_socket_address("[0:0::1]:080"))), "[::1]:80");
    EXPECT_EQ(to_string(unwrap(parse_socket_address("[FE80::1%2]:1"))), "[fe80::1%2]:1");
    // 65536 is one more than a port's 16 bits hold, and ::1:1 lacks the brackets that would tell
    // address from port.
    for (const char* text : {"localhost:1", "10.0.0.1", "10.0.0.1:+1", "10.0.0.1:65536", "::1:1", "[10.0.0.1]:1"}) {
        EXPECT_FALSE(parse_socket_address(text)) << text;
    }
    EXPECT_TRUE(is_loopback(unwrap(parse_ip_address("127.5.6.7"))));
    EXPECT_FALSE(is_loopback(unwrap(parse_ip_address("::ffff:127.0.0.1"))));
}

} // namespace
} // namespace tallowick
