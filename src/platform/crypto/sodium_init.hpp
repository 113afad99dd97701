#pragma once

#include <sodium.h>

namespace tallowick {

/// Lets libsodium choose its code for this processor, once. Where that fails its portable code still serves.
inline void prepare_sodium() {
    [[maybe_unused]] static const int outcome = sodium_init();
}

} // namespace tallowick
