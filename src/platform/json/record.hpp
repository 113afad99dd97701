#pragma once

#include "platform/json/codec.hpp"

#include <initializer_list>
#include <string_view>

// A record is declared once, as a table of its fields. Its reader, its array form and its writer follow from that:
//
//     struct Point {
//         std::int64_t x = 0;
//         std::int64_t y = 0;
//         static const json::Table table;
//     };
//     const json::Table Point::table{"Point", {field<&Point::x>("x"), field<&Point::y>("y").or_default()}};
namespace tallowick::json {

struct Field {
    enum class Presence {
        required,
        /// An object may leave it out; an array must hold its place with null.
        optional,
        /// May be left out, also at the end of an array. The member keeps its initial value.
        defaulted,
    };

    std::string_view key;
    Presence presence;
    bool left_out_when_empty;
    void (*read)(Reader&, void* record);
    void (*write)(Writer&, const void* record);
    bool (*is_empty)(const void* record);

    constexpr Field or_default() && {
        presence = Presence::defaulted;
        return *this;
    }

    /// For a list that is neither written nor needed when it is empty.
    constexpr Field or_empty() && {
        left_out_when_empty = true;
        return std::move(*this).or_default();
    }
};

enum class UnknownKeys { skipped, refused };

struct Table {
    std::string_view name;
    /// In the order of the written object and of the array form. At most 64.
    std::initializer_list<Field> fields;
    UnknownKeys unknown_keys = UnknownKeys::skipped;
};

void read_record(Reader& reader, const Table& table, void* record);
void write_record(Writer& writer, const Table& table, const void* record);

template <class T>
concept Record = std::same_as<decltype(T::table), const Table>;

template <Record T>
void read(Reader& reader, T& record) {
    read_record(reader, T::table, &record);
}

template <Record T>
void write(Writer& writer, const T& record) {
    write_record(writer, T::table, &record);
}

namespace detail {

template <class Owner, class T>
std::pair<Owner, T> parts_of(T Owner::*);

template <class T>
constexpr bool is_optional = false;
template <class T>
constexpr bool is_optional<std::optional<T>> = true;

constexpr auto read_by_type = [](Reader& reader, auto& value) { read(reader, value); };

} // namespace detail

/// The field for a data member. A `std::optional` may be absent or null, and is left out when it holds nothing.
template <auto member, auto read_member = detail::read_by_type>
constexpr Field field(std::string_view key) {
    using Owner = typename decltype(detail::parts_of(member))::first_type;
    using T = typename decltype(detail::parts_of(member))::second_type;
    return {
        .key = key,
        .presence = detail::is_optional<T> ? Field::Presence::optional : Field::Presence::required,
        .left_out_when_empty = detail::is_optional<T>,
        .read = [](Reader& reader, void* record) { read_member(reader, static_cast<Owner*>(record)->*member); },
        .write = [](Writer& writer, const void* record) { write(writer, static_cast<const Owner*>(record)->*member); },
        .is_empty =
            [](const void* record) {
                [[maybe_unused]] const T& value = static_cast<const Owner*>(record)->*member;
                if constexpr (detail::is_optional<T>) {
                    return !value;
                } else if constexpr (requires { value.empty(); }) {
                    return value.empty();
                }
                return false;
            },
    };
}

} // namespace tallowick::json
