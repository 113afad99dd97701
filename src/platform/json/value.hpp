#pragma once

#include "platform/json/text.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>

// Free JSON values. Read and write them with `from_text` and `to_text`, never with the library's `parse` and `dump`,
// whose limits and texts are not ours.
namespace tallowick::json {

/// A record or a list of them as a free value, which has its keys in byte order.
template <class T>
Value to_value(const T& record) {
    return unwrap(from_text<Value>(to_text(record)));
}

template <class T>
Result<T> from_value(const Value& value) {
    return from_text<T>(to_text(value), Source::value);
}

/// The array of what `convert` makes of each item.
Value array_of(const auto& items, auto convert) {
    Value array = Value::array();
    for (const auto& item : items) {
        array.push_back(convert(item));
    }
    return array;
}

/// What a JSON pointer such as "/choices/0/text" names, or null when there is no such place.
const Value& find(const Value& value, std::string_view pointer);

/// The same, if it is a string.
std::optional<std::string> find_string(const Value& value, std::string_view pointer);

} // namespace tallowick::json
