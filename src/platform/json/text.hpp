#pragma once

#include "platform/base/error.hpp"
#include "platform/json/record.hpp"

#include <expected>
#include <string>
#include <string_view>

// Whole JSON texts to and from records, lists, optionals, scalars and free values.
namespace tallowick::json {

/// A refused text, with all that is known of the fault.
struct Failure {
    Fault::Kind kind;
    /// Empty for a fault at the top level.
    std::string path;
    /// Ends with the line and the column when the source is a text.
    std::string message;
};

/// Has `read` take the one value of `text`.
std::expected<void, Failure> read_document(std::string_view text, Source source, FunctionRef<void(Reader&)> read);

template <class T>
Result<T> from_text(std::string_view text, Source source = Source::text) {
    T value{};
    if (auto outcome = read_document(text, source, [&](Reader& reader) { read(reader, value); }); !outcome) {
        return fail(Error(std::move(outcome.error().message)));
    }
    return value;
}

template <class T>
std::string to_text(const T& value, Form form = Form::compact) {
    Writer writer(form);
    write(writer, value);
    return std::move(writer).text();
}

} // namespace tallowick::json
