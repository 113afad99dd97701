/*
 * Creates single-use invitation codes and turns them into room memberships. The two actions meet
 * only in a row of `tw_invites`: `invite` stores the code's digest there, and `redeem` must hash
 * the code it is given in the same way to find that row.
 */
#include "accounts/actions/invitations.hpp"

#include "accounts/actions/members.hpp"
#include "accounts/error_codes.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/secret.hpp"

namespace tallowick::actions {

Async<Changed> invite(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    require((co_await managed_room(change)).kind == "invite", codes::denied);
    const std::string code = random_hex256();
    // `expires_at` is not set here, so the expiry test in `redeem` relies on what the table fills
    // in.
    co_await db.execute("INSERT INTO tw_invites(room_id,issuer_id,digest) VALUES($1,$2,$3)", action.room, caller.uid,
                        sha256(code));
    co_return Changed{.room = action.room, .answer = {{"code", code}}};
}

Async<Changed> redeem(const Change& change) {
    const auto& [db, caller, action, new_hash] = change;
    // Tested and used up in one statement, so a code works once even when several hubs share the database.
    const auto invitation =
        co_await db.query_optional("UPDATE tw_invites SET redeemed_by=$1 "
                                   "WHERE digest=$2 AND redeemed_by IS NULL AND expires_at>now() RETURNING room_id",
                                   caller.uid, sha256(action.code));
    // An unknown, an expired and a used code all match no row, and get the same answer.
    require(invitation.has_value(), codes::denied);
    const std::int64_t room = invitation->integer(0);
    co_await db.execute("INSERT INTO tw_members(room_id,user_id,role) VALUES($1,$2,'user') ON CONFLICT DO NOTHING",
                        room, caller.uid);
    co_return Changed{.room = room};
}

} // namespace tallowick::actions
