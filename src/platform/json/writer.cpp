#include "platform/json/writer.hpp"

#include "platform/base/text.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace tallowick::json {
namespace {

std::string escape_of(char c) {
    constexpr std::string_view specials = "\"\\\b\f\n\r\t";
    constexpr std::string_view letters = "\"\\bfnrt";
    const std::size_t index = specials.find(c);
    return index != std::string_view::npos ? std::string{'\\', letters[index]} : fmt::format("\\u{:04x}", int{c});
}

void append_escaped(std::string& out, std::string_view text) {
    const auto needs_escape = [](unsigned char c) { return c == '"' || c == '\\' || c < 0x20; };
    for (auto next = text.begin(); next != text.end();) {
        const auto special = std::find_if(next, text.end(), needs_escape);
        out.append(next, special);
        next = special;
        if (next != text.end()) {
            out += escape_of(*next++);
        }
    }
}

/// The shortest text that reads back as the same number, and not as an integer.
std::string format_real(double number) {
    if (!std::isfinite(number)) {
        return "null";
    }
    const std::string text = fmt::format("{}", number);
    const std::size_t e = text.find('e');
    if (e == std::string::npos) {
        return text.find('.') == std::string::npos ? text + ".0" : text;
    }
    // fmt signs the exponent and pads it to two digits, as in 1e-07 and 1e+300; the shortest text has neither.
    const bool negative = text[e + 1] == '-';
    const std::size_t digits = std::min(text.find_first_not_of("+-0", e + 1), text.size() - 1);
    return text.substr(0, e + 1) + (negative ? "-" : "") + text.substr(digits);
}

} // namespace

void Writer::open(char bracket) {
    text_ += bracket;
    ++depth_;
    just_opened_ = true;
}

void Writer::element() {
    if (!std::exchange(just_opened_, false)) {
        text_ += ',';
    }
    break_line();
}

void Writer::key(std::string_view name) {
    element();
    string(name);
    text_ += form_ == Form::pretty ? ": " : ":";
}

void Writer::close(char bracket) {
    --depth_;
    if (!std::exchange(just_opened_, false)) {
        break_line();
    }
    text_ += bracket;
}

void Writer::string(std::string_view text) {
    text_ += '"';
    is_utf8(text) ? append_escaped(text_, text) : append_escaped(text_, to_utf8_lossy(text));
    text_ += '"';
}

void Writer::value(const nlohmann::json& value) {
    if (value.is_object()) {
        open('{');
        for (const auto& [name, member] : value.items()) {
            key(name);
            this->value(member);
        }
        close('}');
    } else if (value.is_array()) {
        open('[');
        for (const auto& item : value) {
            element();
            this->value(item);
        }
        close(']');
    } else if (value.is_string()) {
        string(value.get_ref<const std::string&>());
    } else {
        literal(value.is_number_float() ? format_real(value.get<double>()) : value.dump());
    }
}

void Writer::break_line() {
    if (form_ == Form::pretty) {
        text_ += '\n';
        text_.append(2 * depth_, ' ');
    }
}

} // namespace tallowick::json
