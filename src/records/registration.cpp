#include "records/registration.hpp"

#include "platform/base/text.hpp"
#include "records/characters.hpp"

namespace tallowick {

using json::field;

const json::Table Registration::table{
    "Registration",
    {
        field<&Registration::name>("name"),
        field<&Registration::model>("model"),
        field<&Registration::profile>("profile"),
        field<&Registration::slots>("slots"),
        field<&Registration::busy>("busy"),
        field<&Registration::engine>("engine"),
        field<&Registration::mock>("mock"),
        field<&Registration::instance>("instance"),
    },
    json::UnknownKeys::refused,
};

const json::Table Peer::table{
    "Peer",
    {
        field<&Peer::info>("info"),
        field<&Peer::owner>("owner").or_default(),
        field<&Peer::device>("device").or_default(),
    },
};

bool valid_worker_name(std::string_view name) {
    constexpr std::size_t max_size = 64;
    return !name.empty() && name.size() <= max_size && std::ranges::all_of(name, is_name_char);
}

bool valid_registration(const Registration& registration) {
    return valid_worker_name(registration.name) && !is_blank(registration.model) &&
           registration.model.size() <= max_model_name_size && registration.slots >= 1 &&
           registration.slots <= max_slots && registration.busy <= registration.slots &&
           is_hex128(registration.instance);
}

} // namespace tallowick
