/*
 * Checks names, speaker labels and transcript lines, and brings user names to one form, counting
 * length in Unicode scalars rather than bytes.
 */
#include "accounts/text_checks.hpp"

#include "accounts/error_codes.hpp"
#include "platform/base/text.hpp"
#include "records/work.hpp"

namespace tallowick {
namespace {

constexpr std::size_t max_speaker_characters = 200;

bool has_control_character(std::string_view text) {
    while (!text.empty()) {
        const Scalar scalar = first_scalar(text);
        // The C0 controls, DEL and the C1 controls. A tab (0x09) or a newline (0x0A) thus makes a
        // name invalid.
        if (scalar.value < 0x20 || (scalar.value >= 0x7F && scalar.value <= 0x9F)) {
            return true;
        }
        text.remove_prefix(scalar.size);
    }
    return false;
}

} // namespace

bool valid_text(std::string_view text, std::size_t max_characters) {
    return !is_blank(text) && count_scalars(text) <= max_characters && !has_control_character(text);
}

Result<> check_text_input(std::string_view body, std::string_view speaker) {
    // The speaker may be empty but not blank. A NUL in the body is refused here because PostgreSQL
    // text cannot hold one.
    if (!valid_prompt(body) || body.contains('\0') ||
        !(speaker.empty() || valid_text(speaker, max_speaker_characters))) {
        return fail(refusal(codes::bad_input));
    }
    return {};
}

std::string normal_username(std::string_view username) {
    return to_ascii_lower(trim(username));
}

} // namespace tallowick
