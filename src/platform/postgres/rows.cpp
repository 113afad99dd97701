#include "platform/postgres/rows.hpp"

#include "platform/base/error.hpp"

#include <libpq-fe.h>

#include <charconv>

namespace tallowick::postgres {

bool Row::is_null(int column) const {
    if (column < 0 || column >= PQnfields(result_.get())) {
        throw Error(fmt::format("the result has no column {}", column));
    }
    return PQgetisnull(result_.get(), index_, column) != 0;
}

std::string Row::text(int column) const {
    if (is_null(column)) {
        throw Error(fmt::format("column {} is NULL", column));
    }
    return {PQgetvalue(result_.get(), index_, column),
            static_cast<std::size_t>(PQgetlength(result_.get(), index_, column))};
}

std::int64_t Row::integer(int column) const {
    const std::string digits = text(column);
    const char* const end = digits.data() + digits.size();
    std::int64_t number = 0;
    if (std::from_chars(digits.data(), end, number) != std::from_chars_result{end, std::errc()}) {
        throw Error(fmt::format("column {} is not an integer", column));
    }
    return number;
}

bool Row::boolean(int column) const {
    const std::string letter = text(column);
    if (letter != "t" && letter != "f") {
        throw Error(fmt::format("column {} is not a boolean", column));
    }
    return letter == "t";
}

std::optional<std::string> Row::optional_text(int column) const {
    return is_null(column) ? std::nullopt : std::optional(text(column));
}

std::optional<std::int64_t> Row::optional_integer(int column) const {
    return is_null(column) ? std::nullopt : std::optional(integer(column));
}

} // namespace tallowick::postgres
