#include "platform/postgres/statement.hpp"

namespace tallowick::postgres {
namespace {

constexpr std::size_t text_type_oid = 25;

void append_int32(std::string& bytes, std::size_t number) {
    for (const int shift : {24, 16, 8, 0}) {
        bytes += static_cast<char>(number >> shift);
    }
}

} // namespace

// In the binary form each element travels with its length, so nothing needs quoting.
Parameter::Parameter(const std::vector<std::string>& strings) : value(""), binary(true) {
    append_int32(*value, 1); // dimensions
    append_int32(*value, 0); // holds no NULL
    append_int32(*value, text_type_oid);
    append_int32(*value, strings.size());
    append_int32(*value, 1); // the first index
    for (const std::string& string : strings) {
        append_int32(*value, string.size());
        *value += string;
    }
}

} // namespace tallowick::postgres
