#pragma once

#include "platform/runtime/wakeup.hpp"

#include <mutex>
#include <vector>

namespace tallowick {

/// Something that happens once, for any number of tasks on any threads to wait for.
class Event {
public:
    void set();
    bool is_set() const;
    Async<> wait();

private:
    mutable std::mutex mutex_;
    bool set_ = false;
    std::vector<Wakeup> waiters_;
};

} // namespace tallowick
