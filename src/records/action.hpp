#pragma once

#include "platform/json/text.hpp"
#include "records/enumerations.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tallowick {

/// One step of a team set.
struct Step {
    /// The agent that runs it.
    std::string name;
    Profile role = Profile::General;
    std::string task;

    static const json::Table table;
};

/// One user's access to a team set.
struct Permission {
    std::string username;
    std::string access;

    static const json::Table table;
};

/// One request of the account interface. `action` names it, and each action uses a few of the other fields.
/// A field that was not sent cannot be told from one that holds its default.
struct Action {
    std::string action;
    std::string username;
    std::string password;
    std::string device;
    /// An invitation code.
    std::string code;
    std::int64_t room = 0;
    std::string name;
    std::string role;
    /// The id of the user, session or team set that is acted on.
    std::int64_t target = 0;
    std::string kind;
    /// The current password, when it is changed.
    std::string old;
    std::string email;
    std::string avatar;
    std::vector<Step> steps;
    std::vector<Permission> permissions;
    /// The names of the agents approved for a team set.
    std::vector<std::string> allowed;
    /// The position of a step.
    std::optional<std::int16_t> index;

    static const json::Table table;
};

/// What the portal asks of a room's agents.
struct Question {
    std::optional<Profile> role;
    std::string model;
    std::string prompt;
    std::optional<std::string> instance;

    static const json::Table table;
};

bool is_team_action(const Action& action);
bool is_transcript_action(const Action& action);

} // namespace tallowick
