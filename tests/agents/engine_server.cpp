/*
 * Runs an HTTP server whose answers a test scripts. Its handler is a coroutine that waits until an
 * answer has been set, then notes the request as one line of text and replies with the current
 * status and body. Handler and test share one State under a mutex, so the answer can be swapped
 * and the notes drained while requests come in. A request is noted only after the wait, so the
 * notes stay empty until the first answer_with.
 */
#include "engine_server.hpp"

#include "platform/runtime/event.hpp"

#include <mutex>
#include <utility>

namespace tallowick {
namespace {

std::string describe(const http::Request& request) {
    std::string text =
        fmt::format("{} {}{}{}", request.method, request.path, request.query.empty() ? "" : "?", request.query);
    for (const auto& [name, value] : request.headers) {
        if (name != "host" && name != "accept" && name != "content-length") {
            text += fmt::format(" [{}: {}]", name, value);
        }
    }
    return request.body->empty() ? text : text + " " + *request.body;
}

} // namespace

struct EngineServer::State {
    std::mutex mutex;
    std::vector<std::string> requests;
    unsigned status = 0;
    std::string body;
    Event answer_known;

    Async<http::Response> handle(const http::Request& request) {
        co_await answer_known.wait();
        // Locked only after the wait: answer_with needs this mutex to set the event, so waiting
        // under it would block both sides.
        const std::scoped_lock lock(mutex);
        requests.push_back(describe(request));
        co_return http::text_response(status, body);
    }
};

EngineServer::EngineServer(const std::optional<Identity>& identity) : state_(std::make_shared<State>()) {
    // The bound copy of the pointer makes the routes co-owners of State, which therefore does not
    // end with the EngineServer object.
    const http::AsyncHandler handler = std::bind_front(&State::handle, state_);
    http::Router router;
    // Two to four segments cover /api/generate, /v1/chat/completions and /api/v1/models/load.
    for (const char* pattern : {"/{a}/{b}", "/{a}/{b}/{c}", "/{a}/{b}/{c}/{d}"}) {
        router.get(pattern, handler).post(pattern, handler);
    }
    address_ = identity ? start_server(std::move(router), *identity) : start_server(std::move(router));
}

void EngineServer::answer_with(unsigned status, std::string body) {
    const std::scoped_lock lock(state_->mutex);
    state_->status = status;
    state_->body = std::move(body);
    state_->answer_known.set();
}

std::vector<std::string> EngineServer::take_requests() {
    const std::scoped_lock lock(state_->mutex);
    return std::exchange(state_->requests, {});
}

} // namespace tallowick
