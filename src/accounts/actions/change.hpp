#pragma once

#include "accounts/actions/password_step.hpp"
#include "accounts/session.hpp"
#include "platform/json/value.hpp"
#include "records/action.hpp"

#include <cstdint>
#include <optional>

// An action that changes the store is a function from `Change` to `Changed`. The dispatcher runs it in a transaction,
// and adds the audit record and the commit.
namespace tallowick {

struct Change {
    postgres::Client& db;
    const ActiveSession& caller;
    const Action& action;
    /// From the action's password step, if it has one.
    const NewHash& new_hash;
};

struct Changed {
    /// For the audit record: the user who was acted on, and the room concerned.
    std::optional<std::int64_t> subject;
    std::optional<std::int64_t> room;
    json::Value answer = json::Value::object();
};

} // namespace tallowick
