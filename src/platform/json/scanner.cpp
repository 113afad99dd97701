#include "platform/json/scanner.hpp"

#include "platform/base/hex.hpp"
#include "platform/base/text.hpp"

#include <algorithm>

namespace tallowick::json {
namespace {

constexpr std::string_view digits = "0123456789";

bool is_high_surrogate(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool is_low_surrogate(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

std::optional<char> Scanner::peek() {
    for (; offset_ < text_.size(); ++offset_) {
        if (const char c = text_[offset_]; c != ' ' && c != '\t' && c != '\n' && c != '\r') {
            return c;
        }
    }
    return std::nullopt;
}

char Scanner::peek_within(std::string_view within) {
    if (const auto next = peek()) {
        return *next;
    }
    refuse_last(fmt::format("EOF while parsing {}", within));
}

bool Scanner::take(char punctuation) {
    const bool found = peek() == punctuation;
    offset_ += found ? 1 : 0;
    return found;
}

void Scanner::scan_word(std::string_view word) {
    for (const char letter : word) {
        if (next_within("a value") != letter) {
            refuse_last("expected ident");
        }
    }
}

std::string Scanner::scan_string() {
    advance();
    std::string value(scan_plain_run());
    while (string_goes_on()) {
        append_utf8(value, complete_surrogate(scan_escape()));
        value += scan_plain_run();
    }
    if (!is_utf8(value)) {
        refuse_last("invalid unicode code point");
    }
    return value;
}

void Scanner::skip_string() {
    advance();
    // Runs end at ASCII bytes, so no character spans two of them.
    bool text = is_utf8(scan_plain_run());
    while (string_goes_on()) {
        scan_escape();
        text = is_utf8(scan_plain_run()) && text;
    }
    if (!text) {
        refuse_last("invalid unicode code point");
    }
}

std::string_view Scanner::scan_number() {
    const std::size_t start = offset_;
    take_one_of("-");
    if (!take_one_of("0")) {
        scan_digits();
    } else if (take_one_of(digits)) {
        refuse_last("invalid number");
    }
    if (take_one_of(".")) {
        scan_digits();
    }
    if (take_one_of("eE")) {
        take_one_of("+-");
        scan_digits();
    }
    return text_.substr(start, offset_ - start);
}

void Scanner::refuse_last(std::string message) const {
    throw Fault{Fault::Kind::syntax, std::move(message), offset_};
}

void Scanner::refuse_next(std::string message) const {
    throw Fault{Fault::Kind::syntax, std::move(message), std::min(offset_ + 1, text_.size())};
}

char Scanner::next_within(std::string_view within) {
    if (offset_ == text_.size()) {
        refuse_last(fmt::format("EOF while parsing {}", within));
    }
    return text_[offset_++];
}

bool Scanner::take_one_of(std::string_view bytes) {
    const bool found = offset_ < text_.size() && bytes.contains(text_[offset_]);
    offset_ += found ? 1 : 0;
    return found;
}

void Scanner::scan_digits() {
    if (!digits.contains(next_within("a value"))) {
        refuse_last("invalid number");
    }
    offset_ = std::min(text_.find_first_not_of(digits, offset_), text_.size());
}

/// The bytes of a string that stand for themselves.
std::string_view Scanner::scan_plain_run() {
    const std::string_view rest = text_.substr(offset_);
    const auto is_special = [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; };
    const std::string_view run(rest.begin(), std::ranges::find_if(rest, is_special));
    offset_ += run.size();
    return run;
}

/// Reads what ended a plain run: the backslash of an escape, or the closing quote.
bool Scanner::string_goes_on() {
    const char c = next_within("a string");
    if (c != '"' && c != '\\') {
        refuse_last(R"(control character (\u0000-\u001F) found while parsing a string)");
    }
    return c == '\\';
}

/// The UTF-16 unit that an escape spells.
char32_t Scanner::scan_escape() {
    constexpr std::string_view letters = "\"\\/bfnrt";
    constexpr std::string_view meanings = "\"\\/\b\f\n\r\t";
    const char letter = next_within("a string");
    if (const std::size_t index = letters.find(letter); index != std::string_view::npos) {
        return static_cast<char32_t>(meanings[index]);
    }
    if (letter != 'u') {
        refuse_last("invalid escape");
    }
    char32_t unit = 0;
    for (int i = 0; i < 4; ++i) {
        const auto digit = hex_digit(next_within("a string"));
        if (!digit) {
            refuse_last("invalid escape");
        }
        unit = unit * 16 + *digit;
    }
    return unit;
}

/// The scalar value that begins with `unit`; reads the second half of a surrogate pair.
char32_t Scanner::complete_surrogate(char32_t unit) {
    if (!is_high_surrogate(unit) && !is_low_surrogate(unit)) {
        return unit;
    }
    if (is_high_surrogate(unit)) {
        if (next_within("a string") != '\\') {
            refuse_last("unexpected end of hex escape");
        }
        if (offset_ < text_.size() && text_[offset_] != 'u') {
            refuse_next("unexpected end of hex escape");
        }
        if (const char32_t low = scan_escape(); is_low_surrogate(low)) {
            return 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    refuse_last("lone leading surrogate in hex escape");
}

} // namespace tallowick::json
