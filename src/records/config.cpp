#include "records/config.hpp"

#include "platform/crypto/random.hpp"
#include "platform/json/value.hpp"

#include <set>

namespace tallowick {

using json::field;

static void read(json::Reader& reader, SocketAddress& address) {
    if (reader.peek() != '"') {
        reader.refuse_type("socket address");
    }
    const auto parsed = parse_socket_address(reader.read_string());
    if (!parsed) {
        reader.refuse(parsed.error().message());
    }
    address = *parsed;
}

static void write(json::Writer& writer, const SocketAddress& address) {
    writer.string(to_string(address));
}

const json::Table Config::table{
    "Config",
    {
        field<&Config::alias>("alias").or_default(),
        field<&Config::profile>("profile").or_default(),
        field<&Config::name>("name").or_default(),
        field<&Config::model>("model").or_default(),
        field<&Config::endpoint>("endpoint").or_default(),
        field<&Config::engine>("engine"),
        field<&Config::slots>("slots").or_default(),
    },
};

namespace {

/// `entries` is the text of an object, which unlike a `Value` can still show that a key came twice.
Result<Config> config_from_entries(std::string_view entries) {
    Config config{.name = default_peer_alias()};
    const auto outcome = json::read_document(entries, json::Source::value, [&](auto& reader) { read(reader, config); });
    if (!outcome) {
        return fail(Error(outcome.error().message));
    }
    return config;
}

} // namespace

std::string default_peer_alias() {
    return "peer-" + random_hex128().substr(0, 10);
}

json::Value config_to_value(const Config& config) {
    return json::to_value(config);
}

json::Value preset_to_value(const Preset& preset) {
    return {
        {"engine", engine_name(preset.engine)},
        {"model", json::to_value(preset.model)},
        {"port", json::to_value(preset.port)},
        {"fixed_slots", preset.fixed_slots},
    };
}

void read(json::Reader& reader, Launch& launch) {
    if (reader.peek() != '{') {
        reader.refuse_type("struct Launch");
    }
    std::set<std::string> seen;
    json::Writer entries;
    entries.open('{');
    reader.read_object([&](const std::string& key) {
        if (key != "edit" && key != "api_key") {
            entries.key(key);
            reader.at(key, [&] { entries.value(reader.read_value()); });
        } else if (seen.insert(key).second) {
            reader.at(key, [&] { read(reader, key == "edit" ? launch.edit : launch.api_key); });
        } else {
            reader.refuse(fmt::format("duplicate field `{}`", key));
        }
    });
    entries.close('}');

    auto config = config_from_entries(std::move(entries).text());
    if (!config) {
        reader.refuse(config.error().message());
    }
    launch.config = *std::move(config);
}

} // namespace tallowick
