#include "platform/http/headers.hpp"

#include "platform/base/text.hpp"

#include <algorithm>

namespace tallowick::http {
namespace {

auto named(std::string_view name) {
    return [name](const Header& field) { return equal_ignoring_ascii_case(field.name, name); };
}

bool stays_on_its_line(std::string_view text) {
    return std::ranges::none_of(text, [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

} // namespace

std::optional<std::string_view> Headers::get(std::string_view name) const {
    const auto field = std::ranges::find_if(fields_, named(name));
    return field == fields_.end() ? std::nullopt : std::optional<std::string_view>(field->value);
}

bool Headers::has_token(std::string_view name, std::string_view token) const {
    const auto is_token = [token](std::string_view entry) { return equal_ignoring_ascii_case(trim(entry), token); };
    return std::ranges::any_of(fields_, [&](const Header& field) {
        return named(name)(field) && std::ranges::any_of(split(field.value, ','), is_token);
    });
}

void Headers::add(std::string_view name, std::string_view value) {
    fields_.push_back({std::string(name), std::string(value)});
}

void Headers::set(std::string_view name, std::string_view value) {
    std::erase_if(fields_, named(name));
    add(name, value);
}

Result<> Headers::check() const {
    for (const auto& [name, value] : fields_) {
        if (!stays_on_its_line(name) || !stays_on_its_line(value)) {
            return fail("the header {} holds a line break or a NUL", name);
        }
    }
    return {};
}

void Headers::write_to(std::string& message) const {
    for (const auto& [name, value] : fields_) {
        message.append(name).append(": ").append(value).append("\r\n");
    }
    message += "\r\n";
}

} // namespace tallowick::http
