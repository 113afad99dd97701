#include "platform/json/text.hpp"

#include <algorithm>

namespace tallowick::json {
namespace {

std::string position_after(std::string_view read) {
    const std::size_t line_start = read.rfind('\n') + 1; // npos wraps to 0
    return fmt::format(" at line {} column {}", std::ranges::count(read, '\n') + 1, read.size() - line_start);
}

} // namespace

std::expected<void, Failure> read_document(std::string_view text, Source source, FunctionRef<void(Reader&)> read) {
    Reader reader(text, source);
    try {
        read(reader);
        reader.finish();
        return {};
    } catch (const Fault& fault) {
        const std::string position = source == Source::text ? position_after(text.substr(0, fault.offset)) : "";
        return std::unexpected(Failure{fault.kind, reader.path(), fault.message + position});
    }
}

} // namespace tallowick::json
