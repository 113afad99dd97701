#include "platform/json/value.hpp"
#include "records/config.hpp"
#include "records/console.hpp"
#include "records/plan.hpp"
#include "records/registration.hpp"
#include "records/work.hpp"

#include <cstdlib>

namespace {

using namespace tallowick;

/// Whatever is accepted must be written as a text that reads back as the same.
template <class T>
void check_round_trip(std::string_view text) {
    if (const auto value = json::from_text<T>(text)) {
        const auto again = json::from_text<T>(json::to_text(*value, json::Form::pretty));
        if (!again || json::to_text(*again) != json::to_text(*value)) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
    const std::string_view text(data, size);
    check_round_trip<json::Value>(text);
    check_round_trip<std::vector<Peer>>(text);
    check_round_trip<Work>(text);
    check_round_trip<Job>(text);
    check_round_trip<IdentityRequest>(text);
    static_cast<void>(json::from_text<Launch>(text));

    // An independent parser must agree on what is JSON. It alone takes a byte-order mark, and stops at a NUL.
    const auto ours = json::from_text<json::Value>(text);
    const bool too_deep = !ours && ours.error().message().starts_with("recursion");
    if (!too_deep && !text.starts_with('\xEF') && !text.contains('\0') &&
        ours.has_value() != json::Value::accept(text)) {
        std::abort();
    }
    return 0;
}
