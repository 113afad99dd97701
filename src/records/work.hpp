#pragma once

#include "platform/json/text.hpp"
#include "records/enumerations.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace tallowick {

inline constexpr std::size_t max_prompt_size = 262'144;

/// Not blank, and within the size limit. Also the rule for questions and for lines of a feed or a transcript.
bool valid_prompt(std::string_view prompt);

/// What one worker is asked.
struct Task {
    /// Takes the place of the worker's own profile.
    std::optional<Profile> role;
    std::string model;
    std::string prompt;
    /// Asks for a reply in JSON.
    bool structured = false;
    std::string instance;

    static const json::Table table;
};

/// The envelope in which a task travels to its worker.
struct Work {
    std::string ticket;
    Task task;
    /// Seconds since the Unix epoch.
    std::uint64_t issued = 0;

    static const json::Table table;
};

/// What a worker replies. When it has `failed`, `text` is the error and `node` is empty.
struct Answer {
    bool failed = false;
    std::string node;
    std::string text;
    bool mock = false;

    static const json::Table table;
};

Answer failed_answer(std::string reason);

} // namespace tallowick
