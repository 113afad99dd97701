#pragma once

#include <concepts>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowick::postgres {

/// The text of one statement. Only a constant converts to it, so outside text can reach SQL only as a parameter.
class Sql {
public:
    consteval Sql(const char* text) : text_(text) {}

    const char* text() const { return text_; }

private:
    const char* text_;
};

/// The value of one `$n`, whose type the server infers. A string serves for text, varchar and bytea.
struct Parameter {
    explicit Parameter(std::string_view string) : value(string), binary(true) {}
    explicit Parameter(std::integral auto number) : value(std::to_string(number)) {}
    /// A text[].
    explicit Parameter(const std::vector<std::string>& strings);

    template <class T>
    explicit Parameter(const std::optional<T>& nullable) {
        if (nullable) {
            *this = Parameter(*nullable);
        }
    }

    /// Nothing for NULL. A boolean is "1" or "0".
    std::optional<std::string> value;
    /// Strings travel with their length. In text format libpq would silently cut them at a NUL byte.
    bool binary = false;
};

} // namespace tallowick::postgres
