/*
 * Lets one caller wait for a reply that another hands in, matched by a random ticket. `invite`
 * leaves a pointer to its own invitation in `waiting_`; answering fills in the reply, clears the
 * pointer and wakes the caller. These methods touch `waiting_` only under `mutex_`, which is what
 * allows the invitation to live in the caller's frame.
 */
#include "bridge/state.hpp"

#include "platform/base/scope_exit.hpp"
#include "platform/crypto/random.hpp"
#include "platform/json/value.hpp"
#include "platform/runtime/event.hpp"
#include "records/work.hpp"

namespace tallowick {
namespace {

constexpr const char* bridge_expired = "bridgeExpired";

} // namespace

struct BridgeState::Invitation {
    std::string ticket;
    std::string prompt;
    std::string reply;
    Event answered;
};

Async<std::string> BridgeState::invite(std::string prompt, Duration limit) {
    if (!valid_prompt(prompt)) {
        throw Error(bridge_invalid);
    }
    Invitation invitation{.ticket = random_hex128(), .prompt = std::move(prompt)};
    {
        unwrap(post(invitation));
        // Runs after a reply, a timeout or a cancellation alike, so `waiting_` is not left
        // pointing into a finished frame. It comes after `post`, because a refused invitation has
        // nothing to withdraw.
        const ScopeExit invitation_guard([&] { withdraw(invitation); });
        co_await race(invitation.answered.wait(), sleep_for(limit));
    }
    // Asked only after the withdrawal, so that a reply which was accepted at the last moment still counts.
    if (!invitation.answered.is_set()) {
        throw Error(bridge_expired);
    }
    co_return std::move(invitation.reply);
}

json::Value BridgeState::read_invitation() const {
    const std::scoped_lock lock(mutex_);
    if (waiting_ == nullptr) {
        return nullptr;
    }
    return {{"prompt", waiting_->prompt}, {"ticket", waiting_->ticket}};
}

Result<> BridgeState::answer_invitation(Reply reply) {
    if (!valid_prompt(reply.text)) {
        return fail(Error(bridge_invalid));
    }
    const std::scoped_lock lock(mutex_);
    // A reply with an old ticket is refused even while a newer invitation waits.
    if (waiting_ == nullptr || waiting_->ticket != reply.ticket) {
        return fail(Error(bridge_expired));
    }
    waiting_->reply = std::move(reply.text);
    // Clearing the pointer makes a second reply fail as expired. The event is set under the lock,
    // which `withdraw` also needs, so the invitation cannot vanish before `set` returns.
    std::exchange(waiting_, nullptr)->answered.set();
    return {};
}

Result<> BridgeState::post(Invitation& invitation) {
    const std::scoped_lock lock(mutex_);
    // There is no queue: a second invitation fails at once while one is waiting.
    if (waiting_ != nullptr) {
        return fail("bridgeBusy");
    }
    waiting_ = &invitation;
    return {};
}

void BridgeState::withdraw(const Invitation& invitation) {
    const std::scoped_lock lock(mutex_);
    // After an accepted reply, another caller may already have posted its own invitation, which
    // must stay.
    if (waiting_ == &invitation) {
        waiting_ = nullptr;
    }
}

} // namespace tallowick
