#include "records/directory.hpp"

namespace tallowick {

using json::field;

const json::Table Room::table{
    "Room",
    {
        field<&Room::name>("name"),
        field<&Room::id>("id"),
        field<&Room::mqtt_port>("mqtt_port"),
        field<&Room::is_protected>("protected"),
    },
};

const json::Table Login::table{"Login", {field<&Login::user>("user"), field<&Login::password>("password")}};

const json::Table Grant::table{"Grant", {field<&Grant::instance>("instance"), field<&Grant::ticket>("ticket")}};

} // namespace tallowick
