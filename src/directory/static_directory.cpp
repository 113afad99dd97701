/*
 * Builds the router of a directory whose rooms are fixed at the start. Each "name:id" entry is
 * parsed, checked against the rooms before it, matched with its credentials from the environment
 * and mounted under its id. The first fault ends the build, so no partial directory results.
 */
#include "directory/static_directory.hpp"

#include "directory/room_router.hpp"
#include "platform/base/number.hpp"
#include "platform/base/text.hpp"
#include "platform/os/environment.hpp"
#include "records/directory.hpp"

#include <algorithm>

namespace tallowick {
namespace {

Result<Room> parse_room_entry(std::string_view entry, const std::vector<Room>& earlier) {
    // Splitting at the last colon lets a name contain colons: "Lab:East:7" is room "Lab:East" with
    // id 7.
    const auto name_and_id = split_last(entry, ':');
    if (!name_and_id) {
        return fail("Expected room name:id");
    }
    const std::string_view name = name_and_id->first;
    const auto id = parse_unsigned<std::uint16_t>(name_and_id->second);
    if (!id) {
        return fail(id.error());
    }
    const auto clashes = [&](const Room& other) { return other.name == name || other.id == *id; };
    // Id 0 is refused because a connection with that id means that no room is joined. Names and
    // ids must each be unique, as the id forms the path.
    if (*id == 0 || is_blank(name) || std::ranges::any_of(earlier, clashes)) {
        return fail("Invalid or duplicate room name or id");
    }
    return Room{.name = std::string(name), .id = *id};
}

Result<std::optional<std::string>> room_credentials(std::uint16_t id) {
    // An unset variable gives nothing, which leaves the room open.
    auto credentials = env_bytes(fmt::format("TALLOWICK_AUTH_{}", id));
    if (credentials) {
        // A value that is not text could never be matched by a join; taking it for none would leave the room open.
        const auto [user, password] = split_first(*credentials, ':').value_or(TextPair{});
        // A value without a colon becomes an empty pair and is refused here, as is one that lacks
        // the user or the password. Later colons belong to the password.
        if (user.empty() || password.empty() || !is_utf8(*credentials)) {
            return fail("Invalid room credentials");
        }
    }
    return credentials;
}

http::Response directory_rooms(const std::string& room_list, const http::Request&) {
    return http::content_response("application/json", room_list);
}

} // namespace

Result<http::Router> build_static_directory(std::vector<std::string> entries, std::uint16_t mqtt_port) {
    if (entries.empty()) {
        entries = {"General:1"};
    }
    http::Router router;
    std::vector<Room> rooms;
    for (const std::string& entry : entries) {
        auto room = parse_room_entry(entry, rooms);
        if (!room) {
            return fail(room.error());
        }
        auto credentials = room_credentials(room->id);
        if (!credentials) {
            return fail(credentials.error());
        }
        room->mqtt_port = mqtt_port;
        // Must be read before the credentials are moved into the room's router. The list shows
        // only whether there are any.
        room->is_protected = credentials->has_value();
        router.nest(fmt::format("/v1/{}", room->id), directory_router(*std::move(credentials)));
        rooms.push_back(*std::move(room));
    }
    // The list is turned into text once, after the last room, and each request gets that same
    // text.
    router.get("/v1/rooms", std::bind_front(directory_rooms, json::to_text(rooms)));
    return router;
}

} // namespace tallowick
