#pragma once

#include "platform/base/function_ref.hpp"
#include "platform/json/scanner.hpp"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tallowick::json {

/// A free JSON value; objects keep their keys in byte order. To work with one, include "platform/json/value.hpp".
using Value = nlohmann::json;

/// A few refusals are worded differently for a value that had been parsed before.
enum class Source { text, value };

/// Reads values of expected kinds from strict JSON, and throws a `Fault` at the first thing that is wrong.
class Reader {
public:
    /// What an integer may be, and what a refusal calls that.
    struct IntegerKind {
        std::string_view name;
        std::int64_t lowest;
        std::uint64_t highest;
    };

    explicit Reader(std::string_view text, Source source = Source::text) : scanner_(text), source_(source) {}

    Source source() const { return source_; }

    /// The first byte of the next value, which tells its kind.
    char peek() { return scanner_.peek_within("a value"); }

    /// Reads the next value if it is null.
    bool take_null();
    bool read_boolean();
    std::string read_string();
    /// Gives a negative number in two's complement.
    std::uint64_t read_integer(const IntegerKind& kind);
    /// The index of the enumeration name that is written as "Name" or as {"Name": null}.
    std::size_t read_variant(std::span<const std::string_view> names);
    Value read_value();
    void skip_value();

    /// Reads an array, and gives its length. `on_element` reads each element, usually inside `at`.
    std::size_t read_array(FunctionRef<void(std::size_t index)> on_element);
    /// Reads an object. `on_member` is called just after each key, and must read the value inside `at`.
    void read_object(FunctionRef<void(const std::string& key)> on_member);

    /// Calls `read` with the path extended to one element or member.
    void at(std::size_t index, FunctionRef<void()> read);
    void at(std::string_view key, FunctionRef<void()> read);

    /// Refuses anything but white space after the last value.
    void finish();

    /// The way to the value being read, such as "messages[1].content". After a fault, to the one that failed.
    const std::string& path() const { return path_; }

    [[noreturn]] void refuse(std::string message) const;
    /// Refuses the next value, saying what it is and what was `expected`.
    [[noreturn]] void refuse_type(std::string_view expected);
    [[noreturn]] void refuse_unknown_key(std::string_view key, std::span<const std::string_view> known);
    [[noreturn]] void refuse_surplus() const;

private:
    Value read_number();
    /// A number's text, read by `Scanner::scan_number`, as a value.
    Value number_value(std::string_view number) const;
    std::size_t match_variant(const std::string& name, std::span<const std::string_view> names) const;
    void open();
    bool goes_on(char closer, bool first);
    void extend_path(std::string_view key);
    void expect_colon();

    Scanner scanner_;
    Source source_;
    std::string path_;
    int depth_ = 0;
};

} // namespace tallowick::json
