#pragma once

#include "platform/base/time.hpp"
#include "records/registration.hpp"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace tallowick {

/// The workers of one static room, by name. One that has been silent for 12 seconds is gone.
class NodeMap {
public:
    /// False when another instance holds the name.
    bool enter(Registration info, Instant now);
    /// Does nothing unless that very instance holds the name.
    void leave(const Registration& info);
    /// In the byte order of their names.
    std::vector<Peer> online(Instant now);

private:
    struct Entry {
        Registration info;
        Instant last_seen;
    };

    void purge(Instant now);

    std::mutex mutex_;
    std::map<std::string, Entry> entries_;
};

} // namespace tallowick
