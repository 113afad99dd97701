#pragma once

#include "platform/runtime/async.hpp"

#include <memory>

namespace tallowick {

/// Lets any thread wake the one task that made it. Locks, queues and joins are all built on this.
/// Copies refer to the same wake-up.
class Wakeup {
public:
    /// Must be made on the thread that will wait.
    Wakeup();

    /// Returns once `wake` has been called, and rearms. Wake-ups that came meanwhile count as one.
    Async<> wait() const;
    void wake() const;

    bool operator==(const Wakeup&) const = default;

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace tallowick
