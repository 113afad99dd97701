#include "platform/json/record.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <bitset>

namespace tallowick::json {
namespace {

[[noreturn]] void refuse_unknown_key(Reader& reader, const Table& table, std::string_view key) {
    std::vector<std::string_view> known;
    std::ranges::transform(table.fields, std::back_inserter(known), &Field::key);
    reader.refuse_unknown_key(key, known);
}

void read_by_key(Reader& reader, const Table& table, void* record) {
    const std::span fields(table.fields);
    std::bitset<64> seen;
    // Writers keep the table's order, so the field after the last one found is tried first.
    std::size_t expected = 0;
    reader.read_object([&](const std::string& key) {
        auto field = expected < fields.size() && fields[expected].key == key
                         ? fields.begin() + static_cast<std::ptrdiff_t>(expected)
                         : std::ranges::find(fields, key, &Field::key);
        expected = static_cast<std::size_t>(field - fields.begin()) + 1;
        if (field == fields.end()) {
            if (table.unknown_keys == UnknownKeys::refused) {
                refuse_unknown_key(reader, table, key);
            }
            reader.at(key, [&] { reader.skip_value(); });
        } else if (seen[field - fields.begin()]) {
            reader.refuse(fmt::format("duplicate field `{}`", key));
        } else {
            seen.set(field - fields.begin());
            reader.at(key, [&] { field->read(reader, record); });
        }
    });
    for (std::size_t index = 0; index < fields.size(); ++index) {
        if (!seen[index] && fields[index].presence == Field::Presence::required) {
            reader.refuse(fmt::format("missing field `{}`", fields[index].key));
        }
    }
}

void read_by_position(Reader& reader, const Table& table, void* record) {
    const std::span fields(table.fields);
    const std::size_t length = reader.read_array([&](std::size_t index) {
        if (index < fields.size()) {
            reader.at(index, [&] { fields[index].read(reader, record); });
        } else if (reader.source() == Source::text) {
            reader.refuse_surplus();
        } else {
            reader.skip_value();
        }
    });
    if (length > fields.size()) {
        reader.refuse(fmt::format("invalid length {}, expected fewer elements in array", length));
    }
    for (std::size_t index = length; index < fields.size(); ++index) {
        if (fields[index].presence != Field::Presence::defaulted) {
            reader.refuse(fmt::format("invalid length {}, expected struct {} with {} element{}", index, table.name,
                                      fields.size(), fields.size() == 1 ? "" : "s"));
        }
    }
}

} // namespace

void read_record(Reader& reader, const Table& table, void* record) {
    if (reader.peek() == '{') {
        read_by_key(reader, table, record);
    } else if (reader.peek() == '[') {
        read_by_position(reader, table, record);
    } else {
        reader.refuse_type(fmt::format("struct {}", table.name));
    }
}

void write_record(Writer& writer, const Table& table, const void* record) {
    writer.open('{');
    for (const Field& field : table.fields) {
        if (!field.left_out_when_empty || !field.is_empty(record)) {
            writer.key(field.key);
            field.write(writer, record);
        }
    }
    writer.close('}');
}

} // namespace tallowick::json
