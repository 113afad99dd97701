#pragma once

#include "platform/crypto/siphash.hpp"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tallowick {

/// Drawn at random as the process starts. Nothing that runs before `main` may hash with it.
extern const SipKey process_hash_key;

/// A hash of text that nobody outside this process can foretell, so that nobody can choose many texts that fall into
/// one bucket of a table: SipHash-1-3, under a key drawn at random once for each process.
inline std::uint64_t keyed_hash(std::string_view text) {
    return siphash<1, 3>(text, process_hash_key);
}

/// For a table whose keys are texts that others choose.
struct KeyedTextHash {
    using is_transparent = void;
    /// Not `noexcept`, so that a standard table keeps each entry's hash rather than compute it again.
    std::size_t operator()(std::string_view text) const { return keyed_hash(text); }
};

} // namespace tallowick
