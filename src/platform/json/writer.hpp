#pragma once

#include <nlohmann/json_fwd.hpp>

#include <string>
#include <string_view>
#include <utility>

namespace tallowick::json {

enum class Form {
    compact,
    /// One entry to a line, indented by two spaces a level.
    pretty,
};

/// Builds JSON text. It cannot fail: bytes that are not UTF-8 become U+FFFD, and a number that is not finite null.
class Writer {
public:
    explicit Writer(Form form = Form::compact) : form_(form) {}

    /// Begins an array or an object. Each of its values is announced by `element` or `key`.
    void open(char bracket);
    void element();
    void key(std::string_view name);
    void close(char bracket);

    void literal(std::string_view text) { text_ += text; }
    void string(std::string_view text);
    void value(const nlohmann::json& value);

    std::string text() && { return std::move(text_); }

private:
    void break_line();

    Form form_;
    std::string text_;
    std::size_t depth_ = 0;
    bool just_opened_ = false;
};

} // namespace tallowick::json
