#include "platform/json/value.hpp"

namespace tallowick::json {

const Value& find(const Value& value, std::string_view pointer) {
    static const Value nothing;
    const Value::json_pointer place{std::string(pointer)};
    return value.contains(place) ? value.at(place) : nothing;
}

std::optional<std::string> find_string(const Value& value, std::string_view pointer) {
    const Value& found = find(value, pointer);
    return found.is_string() ? std::optional(found.get<std::string>()) : std::nullopt;
}

} // namespace tallowick::json
