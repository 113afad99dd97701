#pragma once

#include "records/action.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// What the console's page and the bridge send to the console.
namespace tallowick {

struct Message {
    /// The speaker, as free text.
    std::string role;
    std::string content;

    static const json::Table table;
};

/// One turn of a conversation, addressed to a model.
struct Chat {
    std::optional<std::string> instance;
    std::optional<Profile> role;
    /// Leaves the console's private agents of that model out.
    bool shared_only = false;
    std::string model;
    std::vector<Message> messages;
    bool stream = false;

    static const json::Table table;
};

/// An outside agent's answer to a bridged question.
struct Reply {
    std::string ticket;
    std::string text;

    static const json::Table table;
};

/// One line of the feed.
struct Line {
    /// Empty for the console's own user.
    std::string author;
    std::string text;
    bool skipped = false;

    static const json::Table table;
};

/// A directory whose rooms are to be listed, or one of them to join.
struct Connect {
    std::string host;
    std::uint16_t port = 0;
    std::string user;
    std::string password;
    std::optional<std::uint16_t> room;

    static const json::Table table;
};

/// An account action, and the hub that it is for.
struct IdentityRequest {
    std::string server;
    Action command;

    static const json::Table table;
};

/// Shares a local agent, stops sharing it, or, with no `share`, removes it.
struct Change {
    std::string instance;
    std::optional<bool> share;

    static const json::Table table;
};

/// The number of the last feed line that the caller holds.
struct Cursor {
    std::uint64_t after = 0;
};

/// Reads the query of a URL. The error is the whole text of the refusal.
Result<Cursor> cursor_from_query(std::string_view query);

} // namespace tallowick
