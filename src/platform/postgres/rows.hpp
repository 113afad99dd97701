#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct pg_result;

namespace tallowick::postgres {

/// One row of a result. Columns count from 0. A column that is missing, NULL or of another type throws an `Error`.
class Row {
public:
    Row(std::shared_ptr<const pg_result> result, int index) : result_(std::move(result)), index_(index) {}

    std::string text(int column) const;
    std::int64_t integer(int column) const;
    bool boolean(int column) const;

    /// Nothing for NULL.
    std::optional<std::string> optional_text(int column) const;
    std::optional<std::int64_t> optional_integer(int column) const;

private:
    bool is_null(int column) const;

    std::shared_ptr<const pg_result> result_;
    int index_;
};

using Rows = std::vector<Row>;

} // namespace tallowick::postgres
