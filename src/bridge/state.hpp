#pragma once

#include "platform/runtime/async.hpp"
#include "records/console.hpp"

#include <mutex>
#include <string>

namespace tallowick {

inline constexpr Duration invitation_limit = 600s;

/// The refusal of a text that is blank or too long. Like the bridge's other codes, the page translates it.
inline constexpr const char* bridge_invalid = "bridgeInvalid";

/// The inbox of the outside participant, which holds one invitation at a time. May be used from any thread.
class BridgeState {
public:
    /// Puts the prompt in the inbox and gives the reply. However the wait ends, the invitation ends with it.
    /// Fails with "bridgeInvalid", "bridgeBusy" or "bridgeExpired".
    Async<std::string> invite(std::string prompt, Duration limit = invitation_limit);

    /// {"prompt", "ticket"} of the invitation that waits, or null. Reading leaves it in place.
    json::Value read_invitation() const;

    /// Fails with "bridgeInvalid" or "bridgeExpired", and then changes nothing.
    Result<> answer_invitation(Reply reply);

private:
    struct Invitation;

    Result<> post(Invitation& invitation);
    void withdraw(const Invitation& invitation);

    mutable std::mutex mutex_;
    /// Belongs to the `invite` that waits for it.
    Invitation* waiting_ = nullptr;
};

} // namespace tallowick
