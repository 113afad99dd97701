#pragma once

#include "platform/base/error.hpp"

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowick::http {

struct Header {
    std::string name;
    std::string value;
};

/// Header fields in their order. Names are compared without regard to case.
class Headers {
public:
    Headers() = default;
    Headers(std::initializer_list<Header> fields) : fields_(fields) {}

    /// The first value, when the name repeats.
    std::optional<std::string_view> get(std::string_view name) const;
    /// Whether `token` is among the comma-separated entries of any field of that name, in any case.
    bool has_token(std::string_view name, std::string_view token) const;

    void add(std::string_view name, std::string_view value);
    /// Replaces every field of that name.
    void set(std::string_view name, std::string_view value);

    /// Refuses CR, LF and NUL, with which a value could end its line and forge others. The error shows no value.
    Result<> check() const;
    /// Appends the lines, and the empty one that ends them.
    void write_to(std::string& message) const;

    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }

private:
    std::vector<Header> fields_;
};

} // namespace tallowick::http
