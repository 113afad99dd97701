/*
 * Starts, edits, shares and removes the console's own agents. A launch checks the request and
 * builds the agent under the room and list locks, then passes both locks on to the step that
 * publishes and stores it. A change takes the same locks in the same order. The final steps run to
 * their end even if the request is dropped, so the list and the room stay in agreement.
 */
#include "agents/api_key.hpp"
#include "agents/presets.hpp"
#include "agents/setup.hpp"
#include "auth/sign_in_state.hpp"
#include "gui/routes.hpp"
#include "platform/json/value.hpp"
#include "platform/runtime/task.hpp"

#include <algorithm>

namespace tallowick {
namespace {

// Throws rather than return the end, so callers may dereference at once. The iterator holds only
// while the list stays locked and unaltered.
LocalAgents::iterator find_local_agent(LocalAgents& agents, std::string_view instance) {
    const auto found = std::ranges::find_if(
        agents, [instance](const LocalAgent& local) { return local.agent.registration.instance == instance; });
    if (found == agents.end()) {
        throw Error("Not found");
    }
    return found;
}

/// An edit that keeps the engine also keeps the wish to share and, unless another is given, the key.
Async<LocalAgent> build_agent(const RoomConnection& room, const Launch& launch, const LocalAgent* edited) {
    const Config& config = launch.config;
    // Null for a new launch and for an edit that switches engine; neither inherits anything.
    const LocalAgent* previous = edited != nullptr && edited->config.engine == config.engine ? edited : nullptr;
    const bool keeps_key = previous != nullptr && previous->agent.api_key && !launch.api_key;
    auto api_key = keeps_key ? previous->agent.api_key : unwrap(resolve_api_key(config.engine, launch.api_key));

    LocalAgent local = make_local_agent(config, co_await setup_engine(room, config, std::move(api_key)));
    if (previous != nullptr) {
        // Replaces the default that `make_local_agent` chose, so an agent the user made private
        // stays private after an edit.
        local.share = previous->share;
    }
    co_return local;
}

/// Takes over the launch's locks, because it outlasts a launch that is abandoned.
Async<> install_agent(Locked<const RoomConnection> room, Locked<LocalAgents> agents, LocalAgent local,
                      LocalAgent* edited) {
    co_await publish_agent(*room, local);
    if (edited != nullptr) {
        *edited = std::move(local);
    } else {
        agents->push_back(std::move(local));
    }
}

Async<Registration> launch_local_worker(const ConsoleState& state, Launch launch) {
    launch.config = normalize_config(std::move(launch.config));
    // Room before agents, the order used wherever both are held; the reverse could deadlock. Both
    // stay held during the engine's setup, which keeps the name check true and the `edited`
    // pointer valid.
    auto room = co_await state.room->read();
    auto agents = co_await state.agents->lock();

    LocalAgent* edited = launch.edit ? &*find_local_agent(*agents, *launch.edit) : nullptr;
    // Overwriting a published agent would lose its worker's handle without taking it out of the
    // room.
    if (edited != nullptr && edited->worker) {
        throw Error("Unshare before editing");
    }
    const auto has_the_name = [&](const LocalAgent& other) {
        return &other != edited && other.config.name == launch.config.name;
    };
    if (std::ranges::any_of(*agents, has_the_name)) {
        throw Error("Duplicate name");
    }

    LocalAgent local = co_await build_agent(*room, launch, edited);
    // Copied now, because `local` is moved away on the next line.
    Registration registration = local.agent.registration;
    co_await run_to_end(install_agent(std::move(room), std::move(agents), std::move(local), edited));
    co_return registration;
}

Async<> apply_change(ConsoleState state, Change change) {
    const auto room = co_await state.room->read();
    const auto agents = co_await state.agents->lock();
    const auto local = find_local_agent(*agents, change.instance);

    // True publishes, false withdraws but keeps the agent, and an absent value withdraws and
    // removes it.
    const bool share = change.share.value_or(false);
    if (!share) {
        co_await unpublish_agent(*room, *local);
    } else if (!local->worker) {
        // Unlike at launch, a failure is thrown to the caller, and the stored wish keeps its old
        // value.
        local->worker = co_await spawn_worker_loop(*room, local->agent);
    }
    local->share = share;
    if (!change.share) {
        // Erased by iterator, since withdrawing may have given the agent a new instance that
        // `change.instance` no longer matches.
        agents->erase(local);
    }
}

} // namespace

Async<http::Response> console_launch(const ConsoleState& state, const http::Request& request) {
    co_return http::json_response(co_await launch_local_worker(state, http::read_json_body<Launch>(request)));
}

Async<http::Response> console_change(const ConsoleState& state, const http::Request& request) {
    co_await run_to_end(apply_change(state, http::read_json_body<Change>(request)));
    co_return http::json_response(true);
}

http::Response console_auth(const http::Request& request) {
    return http::json_response(sign_in_state(http::read_json_body<Engine>(request)));
}

http::Response console_login(const http::Request& request) {
    // No engine can sign in through its provider's command-line tool.
    http::read_json_body<Engine>(request);
    throw Error("cliMissing");
}

} // namespace tallowick
