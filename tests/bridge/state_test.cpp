/*
 * Checks that an invitation ends either answered or expired, and that the inviter and the one who
 * answers agree on which, even when the reply races the limit.
 */
#include "bridge/state.hpp"
#include "platform/json/value.hpp"
#include "platform/runtime/task.hpp"
#include "support/async_test.hpp"

namespace tallowick {
namespace {

ASYNC_TEST(BridgeState, AnInvitationThatNobodyAnswersExpires) {
    BridgeState bridge;
    EXPECT_EQ(co_await message_of(bridge.invite("Anyone?", 1ms)), "bridgeExpired");
    EXPECT_EQ(bridge.read_invitation(), nullptr);
}

ASYNC_TEST(BridgeState, AReplyThatRacesTheLimitIsDeliveredExactlyWhenItIsAccepted) {
    BridgeState bridge;
    for (int round = 0; round < 300; ++round) {
        std::optional<std::string> outcome;
        // The limit grows by a microsecond each round, from 0 to 299, to move the expiry across
        // the moment of the reply.
        const TaskHandle invite =
            spawn(store_in(outcome, message_of(bridge.invite("Quick", round * 1us))), Placement::any_thread);
        bool accepted = false;
        while (!invite.has_ended()) {
            const std::string ticket = json::find_string(bridge.read_invitation(), "/ticket").value_or("");
            co_await yield_now();
            // Keeps an earlier acceptance when later attempts in the same round are refused.
            accepted |= bridge.answer_invitation({ticket, "Here"}).has_value();
        }
        EXPECT_EQ(outcome, accepted ? "ok" : "bridgeExpired");
    }
}

} // namespace
} // namespace tallowick
