#pragma once

#include "agents/setup.hpp"
#include "directory/static_directory.hpp"
#include "mqtt/join.hpp"
#include "support/http_server.hpp"
#include "support/test_broker.hpp"

namespace tallowick {

/// A static directory with one open room, and its broker. Made inside a task.
class TestRoom {
public:
    /// Each connection has an HTTP client of its own.
    Async<RoomConnection> join() const { return join_room(directory_tls_client(directory_), 1, {}); }

private:
    TestBroker broker_;
    std::string directory_ = start_server(unwrap(build_static_directory({}, broker_.address().port)));
};

/// An agent of the model "m" that answers "DEMO " and its prompt.
inline Async<Agent> demo_agent(std::string name, std::uint16_t slots = 1) {
    return setup_engine({}, {.name = std::move(name), .model = "m", .engine = Engine::Demo, .slots = slots});
}

} // namespace tallowick
