#pragma once

#include "coordinator/candidates.hpp"
#include "records/work.hpp"

namespace tallowick {

struct DispatchOptions {
    /// The job's position in its batch.
    std::uint64_t index = 0;
    /// The one instance that may take the prompt. When that is busy, the dispatch does not wait.
    std::optional<std::string> pinned;
    bool structured = false;
    std::optional<Profile> role;
    /// For how long to go on asking while every candidate is busy.
    Duration slot_wait = 190s;
};

/// Offers the prompt to each candidate in turn, and gives the answer of the first that has a free slot. Any failure of
/// an attempt ends the dispatch, except that a remote engine's failure comes back as an answer that has `failed`.
Async<Answer> dispatch_prompt(std::string_view prompt, const DispatchTarget& target, DispatchOptions options = {});

} // namespace tallowick
