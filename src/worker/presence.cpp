/*
 * Tells a directory that a worker is there, still there or gone. Registering, the repeated
 * heartbeat and leaving all end in one request that differs in its operation name and fails on a
 * bad status.
 */
#include "worker/presence.hpp"

#include "platform/os/output.hpp"

namespace tallowick {
namespace {

Async<> announce(const RoomConnection& room, std::string_view operation, Registration registration) {
    // Profiles belong to accounts mode.
    if (!room.accounts) {
        registration.profile.reset();
    }
    const auto response = co_await http::send(room_op_request(room, operation).json_body(registration).within(3s));
    unwrap(http::check_status(response));
}

} // namespace

Async<> register_agent(const Agent& agent) {
    Registration registration = agent.registration;
    // With 4 slots and 3 permits still available, busy is 1. It is worked out anew at each call,
    // so a heartbeat also refreshes the load.
    registration.busy = static_cast<std::uint16_t>(registration.slots - agent.slot_semaphore.available());
    return announce(agent.room, "register", std::move(registration));
}

Async<> registration_heartbeat(const Agent& agent, Duration pause) {
    for (;;) {
        co_await sleep_for(pause);
        // A failed registration becomes a value here, so one lost request does not end the loop.
        if (const Result<> registered = co_await attempt(register_agent(agent)); !registered) {
            print_diagnostic(fmt::format("Heartbeat: {}", registered.error().message()));
        }
    }
}

Async<> leave_room(const RoomConnection& room, Registration registration) {
    return announce(room, "leave", std::move(registration));
}

} // namespace tallowick
