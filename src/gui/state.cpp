#include "gui/state.hpp"

namespace tallowick {

Async<RoomConnection> current_room(const ConsoleState& state) {
    co_return *co_await state.room->read();
}

Async<DispatchTarget> console_dispatch_target(const ConsoleState& state, std::string model) {
    DispatchTarget target{.room = co_await current_room(state), .model = std::move(model)};
    const auto agents = co_await state.agents->lock();
    for (const LocalAgent& local : *agents) {
        Agent& copy = target.agents.emplace_back(local.agent);
        copy.room = target.room;
        copy.shared = local.worker.has_value();
    }
    co_return target;
}

Async<> switch_console_room(const ConsoleState& state, RoomConnection& room, RoomConnection next) {
    const auto agents = co_await state.agents->lock();
    for (LocalAgent& local : *agents) {
        co_await unpublish_agent(room, local);
    }
    room = std::move(next);
    for (LocalAgent& local : *agents) {
        co_await publish_agent(room, local);
    }
}

} // namespace tallowick
