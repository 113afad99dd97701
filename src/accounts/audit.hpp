#pragma once

#include "platform/postgres/client.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace tallowick {

struct AuditRecord {
    /// The user who acted.
    std::int64_t actor = 0;
    /// The action's name.
    std::string_view event;
    /// The user who was acted on.
    std::optional<std::int64_t> subject;
    std::optional<std::int64_t> room;
};

/// Call it in the transaction that makes the change, so that the two stand or fall together.
Async<> write_audit(postgres::Client& db, AuditRecord record);

} // namespace tallowick
