#pragma once

#include "platform/json/reader.hpp"
#include "platform/json/writer.hpp"

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// How each kind of value is read and written. A type joins in with overloads of `read` and `write` in its own
// namespace; a record does so with a table of its fields.
namespace tallowick::json {

void read(Reader& reader, bool& value);
void read(Reader& reader, std::string& value);
void read(Reader& reader, std::uint16_t& value);
void read(Reader& reader, std::int16_t& value);
void read(Reader& reader, std::uint64_t& value);
void read(Reader& reader, std::int64_t& value);
void read(Reader& reader, Value& value);

/// A template only because nearly everything converts to a `Value`.
void write(Writer& writer, const std::same_as<Value> auto& value) {
    writer.value(value);
}

inline void write(Writer& writer, std::string_view value) {
    writer.string(value);
}

template <std::integral T>
void write(Writer& writer, T value) {
    if constexpr (std::same_as<T, bool>) {
        writer.literal(value ? "true" : "false");
    } else {
        writer.literal(std::to_string(value));
    }
}

template <class T>
void read(Reader& reader, std::optional<T>& value) {
    value.reset();
    if (!reader.take_null()) {
        read(reader, value.emplace());
    }
}

template <class T>
void write(Writer& writer, const std::optional<T>& value) {
    value ? write(writer, *value) : writer.literal("null");
}

template <class T>
void read(Reader& reader, std::vector<T>& list) {
    list.clear();
    reader.read_array([&](std::size_t index) { reader.at(index, [&] { read(reader, list.emplace_back()); }); });
}

template <class T>
void write(Writer& writer, const std::vector<T>& list) {
    writer.open('[');
    for (const T& item : list) {
        writer.element();
        write(writer, item);
    }
    writer.close(']');
}

} // namespace tallowick::json
