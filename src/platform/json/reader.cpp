#include "platform/json/reader.hpp"

#include "platform/json/value.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace tallowick::json {
namespace {

/// Also what keeps the recursion here, and in everything that walks a `Value`, off the end of the stack.
constexpr int max_depth = 127;

bool starts_number(char c) {
    return c == '-' || (c >= '0' && c <= '9');
}

/// Whether `c` can begin a JSON value, as `read_value` tells them apart.
bool starts_value(char c) {
    return starts_number(c) || std::string_view("\"[{tfn").contains(c);
}

template <class T>
std::optional<T> as_integer(std::string_view number) {
    T value = 0;
    const auto [end, failure] = std::from_chars(number.begin(), number.end(), value);
    return failure == std::errc() && end == number.end() ? std::optional(value) : std::nullopt;
}

std::string describe_scalar(const Value& value) {
    if (value.is_null()) {
        return "null";
    }
    if (value.is_string()) {
        return "string " + to_text(value);
    }
    const char* kind = value.is_boolean() ? "boolean" : value.is_number_float() ? "floating point" : "integer";
    return fmt::format("{} `{}`", kind, to_text(value));
}

std::string list_choices(std::span<const std::string_view> names) {
    return names.size() > 2 ? fmt::format("one of `{}`", fmt::join(names, "`, `"))
                            : fmt::format("`{}`", fmt::join(names, "` or `"));
}

} // namespace

bool Reader::take_null() {
    if (peek() != 'n') {
        return false;
    }
    scanner_.scan_word("null");
    return true;
}

bool Reader::read_boolean() {
    const char first = peek();
    if (first != 't' && first != 'f') {
        refuse_type("a boolean");
    }
    scanner_.scan_word(first == 't' ? "true" : "false");
    return first == 't';
}

std::string Reader::read_string() {
    if (peek() != '"') {
        refuse_type("a string");
    }
    return scanner_.scan_string();
}

std::uint64_t Reader::read_integer(const IntegerKind& kind) {
    if (!starts_number(peek())) {
        refuse_type(kind.name);
    }
    const std::string_view text = scanner_.scan_number();
    // A plain integer in range needs no `Value`; every refusal below describes one.
    if (const auto natural = as_integer<std::uint64_t>(text); natural && *natural <= kind.highest) {
        return *natural;
    }
    const Value number = number_value(text);
    if (number.is_number_float()) {
        refuse(fmt::format("invalid type: {}, expected {}", describe_scalar(number), kind.name));
    }
    if (number.is_number_unsigned() ? number.get<std::uint64_t>() > kind.highest
                                    : number.get<std::int64_t>() < kind.lowest) {
        refuse(fmt::format("invalid value: {}, expected {}", describe_scalar(number), kind.name));
    }
    return number.get<std::uint64_t>();
}

std::size_t Reader::read_variant(std::span<const std::string_view> names) {
    if (peek() == '"') {
        return match_variant(read_string(), names);
    }
    if (peek() != '{') {
        source_ == Source::text ? scanner_.refuse_next("expected value") : refuse_type("string or map");
    }
    const auto refuse_shape = [this] {
        source_ == Source::text ? scanner_.refuse_last("expected value")
                                : refuse("invalid value: map, expected map with a single key");
    };
    std::optional<std::size_t> index;
    read_object([&](const std::string& key) {
        if (index) {
            refuse_shape();
        }
        index = match_variant(key, names);
        expect_colon();
        if (!take_null()) {
            refuse_type("unit");
        }
    });
    if (!index) {
        refuse_shape();
    }
    return *index;
}

Value Reader::read_value() {
    Value value;
    if (const char first = peek(); first == '[') {
        value = Value::array();
        read_array([&](std::size_t index) { at(index, [&] { value.push_back(read_value()); }); });
    } else if (first == '{') {
        value = Value::object();
        read_object([&](const std::string& key) { at(key, [&] { value[key] = read_value(); }); });
    } else if (first == '"') {
        value = read_string();
    } else if (first == 't' || first == 'f') {
        value = read_boolean();
    } else if (starts_number(first)) {
        value = read_number();
    } else if (!take_null()) {
        scanner_.refuse_next("expected value");
    }
    return value;
}

void Reader::skip_value() {
    if (const char first = peek(); first == '[') {
        read_array([this](std::size_t) { skip_value(); });
    } else if (first == '{') {
        read_object([this](const std::string&) {
            expect_colon();
            skip_value();
        });
    } else if (first == '"') {
        scanner_.skip_string();
    } else if (starts_number(first)) {
        scanner_.scan_number();
    } else {
        read_value();
    }
}

std::size_t Reader::read_array(FunctionRef<void(std::size_t)> on_element) {
    if (peek() != '[') {
        refuse_type("a sequence");
    }
    open();
    std::size_t length = 0;
    while (goes_on(']', length == 0)) {
        on_element(length++);
    }
    return length;
}

void Reader::read_object(FunctionRef<void(const std::string&)> on_member) {
    if (peek() != '{') {
        refuse_type("a map");
    }
    open();
    for (bool first = true; goes_on('}', first); first = false) {
        if (const char first = peek(); first != '"') {
            // A value of another kind in a key's place, or something that is no value at all.
            scanner_.refuse_next(starts_value(first) ? "key must be a string" : "expected `\"`");
        }
        on_member(scanner_.scan_string());
    }
}

void Reader::at(std::size_t index, FunctionRef<void()> read) {
    const std::size_t outer = path_.size();
    std::array<char, std::numeric_limits<std::size_t>::digits10 + 1> digits{};
    const auto end = std::to_chars(digits.begin(), digits.end(), index).ptr;
    path_ += '[';
    path_.append(digits.begin(), end);
    path_ += ']';
    read();
    path_.resize(outer);
}

void Reader::at(std::string_view key, FunctionRef<void()> read) {
    const std::size_t outer = path_.size();
    extend_path(key);
    expect_colon();
    read();
    path_.resize(outer);
}

void Reader::finish() {
    if (scanner_.peek()) {
        refuse_surplus();
    }
}

void Reader::refuse(std::string message) const {
    throw Fault{Fault::Kind::content, std::move(message), scanner_.offset()};
}

void Reader::refuse_type(std::string_view expected) {
    const char first = peek();
    const std::string found = first == '[' ? "sequence" : first == '{' ? "map" : describe_scalar(read_value());
    refuse(fmt::format("invalid type: {}, expected {}", found, expected));
}

void Reader::refuse_unknown_key(std::string_view key, std::span<const std::string_view> known) {
    extend_path(key);
    refuse(fmt::format("unknown field `{}`, expected {}", key, list_choices(known)));
}

void Reader::refuse_surplus() const {
    scanner_.refuse_next("trailing characters");
}

Value Reader::read_number() {
    return number_value(scanner_.scan_number());
}

Value Reader::number_value(std::string_view number) const {
    if (const auto natural = as_integer<std::uint64_t>(number)) {
        return *natural;
    }
    if (const auto negative = as_integer<std::int64_t>(number)) {
        return *negative;
    }
    const double real = std::strtod(std::string(number).c_str(), nullptr);
    if (std::isinf(real)) {
        scanner_.refuse_last("number out of range");
    }
    return real;
}

std::size_t Reader::match_variant(const std::string& name, std::span<const std::string_view> names) const {
    const auto match = std::ranges::find(names, name);
    if (match == names.end()) {
        refuse(fmt::format("unknown variant `{}`, expected {}", name, list_choices(names)));
    }
    return match - names.begin();
}

void Reader::open() {
    if (++depth_ > max_depth) {
        scanner_.refuse_next("recursion limit exceeded");
    }
    scanner_.advance();
}

/// Reads up to the next entry of an array or object, or through its end.
bool Reader::goes_on(char closer, bool first) {
    if (scanner_.peek_within(closer == ']' ? "a list" : "an object") == closer) {
        scanner_.advance();
        --depth_;
        return false;
    }
    if (!first && !scanner_.take(',')) {
        scanner_.refuse_next(fmt::format("expected `,` or `{}`", closer));
    }
    if (peek() == closer) {
        scanner_.refuse_next("trailing comma");
    }
    return true;
}

void Reader::extend_path(std::string_view key) {
    path_ += depth_ > 1 ? "." : "";
    path_ += key;
}

void Reader::expect_colon() {
    if (scanner_.peek_within("an object") != ':') {
        scanner_.refuse_next("expected `:`");
    }
    scanner_.advance();
}

} // namespace tallowick::json
