/*
 * Checks the JSON reader and writer largely by a round trip: a text is read into a value and
 * written again, and a refusal gives its message instead, so that accepted and refused texts go
 * through the same comparison. Floats, the pretty form, bytes that are not UTF-8 and pointer
 * lookups are checked on values directly. The tests share helpers but no state.
 */
#include "platform/json/value.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ranges>
#include <vector>

namespace tallowick::json {
namespace {

struct Case {
    std::string text;
    std::string outcome;
};

std::string rewritten(std::string_view text) {
    const auto value = from_text<Value>(text);
    return value ? to_text(*value) : value.error().message();
}

TEST(JsonValue, IsWrittenBackInItsCanonicalForm) {
    // Keys come out in byte order, B before a, and of two equal keys the last value stays. The
    // integer -0 loses its sign while -0.0 keeps it. 18446744073709551616, one more than 64 bits
    // hold, turns into a float, and 1e-999 underflows to 0.0 without an error. Among the floats,
    // 0.0001 and 1e15 are still written plainly, while 1e-5 and 1e16 take an exponent.
    const Case cases[] = {
        {" \t\r\n[ true , false , null ] ", "[true,false,null]"},
        {R"({"b":1,"a":{},"B":[],"b":2})", R"({"B":[],"a":{},"b":2})"},
        {"[18446744073709551615,-9223372036854775808,-0]", "[18446744073709551615,-9223372036854775808,0]"},
        {"[1.0,1e2,0.1,-2.5E-1,1e-999,-0.0]", "[1.0,100.0,0.1,-0.25,0.0,-0.0]"},
        {"[1e-7,1E+300,0.000001,0.0001,-1e-05,2.5e+016]", "[1e-7,1e300,1e-6,0.0001,-1e-5,2.5e16]"},
        {"[1e15,1e16,1e20,1e21,123456789012345680000]", "[1000000000000000.0,1e16,1e20,1e21,1.2345678901234568e20]"},
        {"18446744073709551616", "1.8446744073709552e19"},
        {R"("\"\\\/\b\f\n\r\t\u001F\u007f\u0000")", "\"\\\"\\\\/\\b\\f\\n\\r\\t\\u001f\x7f\\u0000\""},
        {R"("\u00e9\ud83d\ude00é")", R"("é😀é")"},
    };
    for (const auto& [text, outcome] : cases) {
        EXPECT_EQ(rewritten(text), outcome) << text;
    }
}

TEST(JsonValue, MalformedTextIsRefusedWhereItGoesWrong) {
    // Columns count from 1: in the string with a raw tab, the opening quote is 1 and the tab 3. At
    // the end of input the column is that of the last character, or 0 for empty text. A line break
    // starts the count again, so the unexpected quote on a second line is at column 2.
    const Case cases[] = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"[1,", "EOF while parsing a value at line 1 column 3"},
        {"{\"a\"", "EOF while parsing an object at line 1 column 4"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"nule", "expected ident at line 1 column 4"},
        {"True", "expected value at line 1 column 1"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\":1\n \"b\":2}", "expected `,` or `}` at line 2 column 2"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"{\"a\":1,[]:2}", "key must be a string at line 1 column 8"},
        {"{a:1}", "expected `\"` at line 1 column 2"},
        {"{\"a\":1,'b':2}", "expected `\"` at line 1 column 8"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{} {}", "trailing characters at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-x", "invalid number at line 1 column 2"},
        {"1.e3", "invalid number at line 1 column 3"},
        {"1e999", "number out of range at line 1 column 5"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\ud83d")", "unexpected end of hex escape at line 1 column 8"},
        {R"("\ud83d\u0041")", "lone leading surrogate in hex escape at line 1 column 13"},
        {R"("\ude00")", "lone leading surrogate in hex escape at line 1 column 7"},
        {"\"\xC3\"", "invalid unicode code point at line 1 column 3"},
        {"\"a\tb\"", R"(control character (\u0000-\u001F) found while parsing a string at line 1 column 3)"},
    };
    for (const auto& [text, outcome] : cases) {
        EXPECT_EQ(rewritten(text), outcome) << text;
    }
}

/// The digits of a decimal text from its first to its last that is not zero.
std::size_t significant_digits(std::string_view text) {
    std::string digits;
    std::ranges::copy_if(text.substr(0, text.find('e')), std::back_inserter(digits), ::isdigit);
    // Zeros at both ends do not count: 1000000000000000.0 has one significant digit, and so has
    // 0.1, whose digits are 01. A text of zeros alone counts as one.
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? 1 : digits.find_last_not_of('0') - first + 1;
}

TEST(JsonValue, AFloatIsWrittenAsTheShortestTextThatReadsBack) {
    // 9007199254740993 is 2^53 + 1, which no double holds, so the literal is already
    // 9007199254740992 when it is written.
    const std::vector<double> groups[] = {
        {0.1, 0.3, 0.30000000000000004, 0.3333333333333333, -2.5, 123.456},
        {1e-7, 1e-5, 1e-4, -1e-300},
        {1e15, 1e16, 1e20, 1e21, 123456789012345680000.0, 9007199254740993.0, 1e300},
        // The largest, the least normal, the largest subnormal and two smaller ones.
        {1.7976931348623157e308, -1.7976931348623157e308, 2.2250738585072014e-308, 2.2250738585072009e-308,
         -4.9406564584124654e-320, 5e-324},
    };
    for (const double number : groups | std::views::join) {
        const std::string text = to_text(Value(number));
        EXPECT_EQ(std::strtod(text.c_str(), nullptr), number) << text;
        // Without a point or an exponent, the text would read back as an integer.
        EXPECT_NE(text.find_first_of(".e"), std::string::npos) << text;
        EXPECT_EQ(text.find_first_of("+E"), std::string::npos) << text;
        EXPECT_EQ(text.find("e0"), std::string::npos) << text;
        EXPECT_EQ(text.find("e-0"), std::string::npos) << text;
        // The nearest number with one digit fewer is another double.
        if (const std::size_t digits = significant_digits(text); digits > 1) {
            // The e form puts one digit before the point, so digits - 2 after it make one digit
            // fewer in all: -2.5 has two and is tried with one, as -2e+00.
            const std::string shorter = fmt::format("{:.{}e}", number, digits - 2);
            EXPECT_NE(std::strtod(shorter.c_str(), nullptr), number) << text << " against " << shorter;
        }
    }
}

TEST(JsonValue, NestsAtMost127Levels) {
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_EQ(rewritten(nested(127)), nested(127));
    // Column 128 is the bracket that goes one level too deep.
    EXPECT_EQ(rewritten(nested(128)), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonValue, PrettyFormPutsEachEntryOnALine) {
    const Value value = unwrap(from_text<Value>(R"({"a":[1,{"b":null}],"c":[],"d":{}})"));
    // Line breaks and indents inside the raw string are part of what is compared, so it must stay
    // at the left margin.
    EXPECT_EQ(to_text(value, Form::pretty), R"({
  "a": [
    1,
    {
      "b": null
    }
  ],
  "c": [],
  "d": {}
})");
}

TEST(JsonValue, BytesThatAreNotTextStillGiveValidJson) {
    EXPECT_EQ(to_text(std::string("a\xFF\"")), "\"a\uFFFD\\\"\"");
}

TEST(JsonValue, APointerIntoTheWrongShapeFindsNothing) {
    const Value value = unwrap(from_text<Value>(R"({"list":[{"text":"hi"}],"number":1})"));
    EXPECT_EQ(find_string(value, "/list/0/text"), "hi");
    // In turn: an index past the end, a name used on an array, a value that is no string, a step
    // into a number and a missing key.
    for (const char* pointer : {"/list/1/text", "/list/text", "/number", "/number/0", "/absent/0"}) {
        EXPECT_EQ(find_string(value, pointer), std::nullopt) << pointer;
    }
}

} // namespace
} // namespace tallowick::json
