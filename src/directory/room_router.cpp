/*
 * Serves the routes by which workers join one static room, announce themselves, list each other
 * and leave. A join trades the room's credentials for its token, and the other routes demand that
 * token as a bearer. All handlers share one state object, and the worker list in it does its own
 * locking.
 */
#include "directory/room_router.hpp"

#include "directory/node_map.hpp"
#include "platform/crypto/random.hpp"
#include "platform/crypto/secret.hpp"
#include "records/directory.hpp"

#include <memory>

namespace tallowick {
namespace {

using http::Request;
using http::Response;

// Credentials and token are constant, so handlers read them without a lock; only `nodes` changes.
struct DirectoryState {
    const std::optional<std::string> credentials;
    /// Both the bearer of the worker routes and the key that seals the room's jobs.
    const std::string room_token = random_hex256();
    NodeMap nodes;
};

using State = std::shared_ptr<DirectoryState>;

// Gives a response to refuse the request, or nothing to let it through. A missing header counts as
// empty text, which never equals a bearer that starts with "Bearer ".
std::optional<Response> directory_guard(const std::string& bearer, const Request& request) {
    if (!equal_secrets(request.headers.get("authorization").value_or(""), bearer)) {
        return http::empty_response(401);
    }
    return std::nullopt;
}

Response directory_join(const State& state, const Request& request) {
    const auto login = http::read_json_body<Login>(request);
    // Both sides are compared in the form "user:password". A room without credentials gives its
    // token for any login that can be read.
    if (state->credentials && !equal_secrets(login.user + ":" + login.password, *state->credentials)) {
        return http::text_response(401, "Invalid credentials");
    }
    return http::json_response(state->room_token);
}

Response directory_register(const State& state, const Request& request) {
    auto registration = http::read_json_body<Registration>(request);
    if (!valid_registration(registration)) {
        return http::empty_response(400);
    }
    // A worker that registers again under its own instance gets 204 and stays online; 409 means
    // that another instance holds the name.
    return http::empty_response(state->nodes.enter(std::move(registration), Clock::now()) ? 204 : 409);
}

Response directory_leave(const State& state, const Request& request) {
    state->nodes.leave(http::read_json_body<Registration>(request));
    // The reply is the same whether or not an entry was removed, so leaving twice does no harm.
    return http::empty_response(204);
}

Response directory_nodes(const State& state, const Request&) {
    return http::json_response(state->nodes.online(Clock::now()));
}

} // namespace

http::Router directory_router(std::optional<std::string> credentials) {
    // Each bound handler holds a share of the state, which therefore lives as long as the last of
    // them.
    const auto state = std::make_shared<DirectoryState>(std::move(credentials));
    http::Router router;
    router.post("/register", std::bind_front(directory_register, state))
        .post("/leave", std::bind_front(directory_leave, state))
        .get("/nodes", std::bind_front(directory_nodes, state))
        .guard(std::bind_front(directory_guard, "Bearer " + state->room_token))
        .post("/join", std::bind_front(directory_join, state));
    return router;
}

} // namespace tallowick
