/*
 * Looks membership up afresh on each call, from the digest and the room alone, under the store's
 * lock.
 */
#include "accounts/socket/context.hpp"

#include "accounts/room_member.hpp"

namespace tallowick {

Async<std::int64_t> authenticate_socket(const SocketContext& context) {
    const auto db = co_await context.state.store->lock();
    co_return (co_await room_member(*db, context.digest, context.room)).session.sid;
}

} // namespace tallowick
