#include "records/plan.hpp"

namespace tallowick {
namespace {

using json::field;

/// Like any list of unsigned integers, but its refusals call them "usize".
void read_module_numbers(json::Reader& reader, std::vector<std::uint64_t>& numbers) {
    constexpr json::Reader::IntegerKind kind{"usize", 0, std::numeric_limits<std::uint64_t>::max()};
    reader.read_array(
        [&](std::size_t index) { reader.at(index, [&] { numbers.push_back(reader.read_integer(kind)); }); });
}

} // namespace

const json::Table Module::table{
    "Module",
    {
        field<&Module::model>("model"),
        field<&Module::prompt>("prompt"),
        field<&Module::deps, read_module_numbers>("deps").or_default(),
    },
};

const json::Table Plan::table{"Plan", {field<&Plan::modules>("modules")}};

const json::Table Job::table{
    "Job",
    {
        field<&Job::modules>("modules"),
        field<&Job::merge>("merge"),
        field<&Job::model>("model"),
        field<&Job::plan>("plan"),
        field<&Job::prompt>("prompt"),
    },
};

} // namespace tallowick
