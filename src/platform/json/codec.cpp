#include "platform/json/codec.hpp"

#include <nlohmann/json.hpp>

#include <limits>

namespace tallowick::json {
namespace {

template <class T>
T read_integer(Reader& reader, std::string_view name) {
    return static_cast<T>(reader.read_integer({name, std::numeric_limits<T>::min(), std::numeric_limits<T>::max()}));
}

} // namespace

void read(Reader& reader, bool& value) {
    value = reader.read_boolean();
}

void read(Reader& reader, std::string& value) {
    value = reader.read_string();
}

void read(Reader& reader, std::uint16_t& value) {
    value = read_integer<std::uint16_t>(reader, "u16");
}

void read(Reader& reader, std::int16_t& value) {
    value = read_integer<std::int16_t>(reader, "i16");
}

void read(Reader& reader, std::uint64_t& value) {
    value = read_integer<std::uint64_t>(reader, "u64");
}

void read(Reader& reader, std::int64_t& value) {
    value = read_integer<std::int64_t>(reader, "i64");
}

void read(Reader& reader, Value& value) {
    value = reader.read_value();
}

} // namespace tallowick::json
