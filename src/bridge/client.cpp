/*
 * Turns a tool name and its JSON arguments into one HTTP request to the console on this machine,
 * and gives back the JSON answer. The access file supplies the port and the secret, which goes
 * along in a header. Every failure, from an unreadable file to an error status, reaches the caller
 * as an error.
 */
#include "bridge/client.hpp"

#include "bridge/access_file.hpp"
#include "platform/base/text.hpp"
#include "platform/http/client.hpp"
#include "platform/json/value.hpp"
#include "platform/runtime/blocking.hpp"

namespace tallowick {
namespace {

/// Longer than the console waits for an agent.
constexpr Duration request_limit = 210s;

// The name becomes a JSON pointer as it is, `prompt` giving `/prompt`, so it must not contain a
// slash or a tilde. A value that is not a string counts as missing.
std::string tool_argument(const json::Value& arguments, std::string_view name) {
    auto value = json::find_string(arguments, fmt::format("/{}", name));
    if (!value) {
        throw Error("Missing argument");
    }
    return *std::move(value);
}

// Arguments are looked at only by the tools that need them, and extra ones are ignored. The tool
// names and argument names must agree with the list that the MCP server gives out.
http::ClientRequest tool_request(std::uint16_t port, std::string_view tool, const json::Value& arguments) {
    const http::Client client({.request_limit = request_limit});
    const std::string base = fmt::format("http://127.0.0.1:{}", port);
    if (tool == "models") {
        return client.get(base + "/v1/models");
    }
    if (tool == "ask") {
        const json::Value message{{"role", "user"}, {"content", tool_argument(arguments, "prompt")}};
        const json::Value chat{{"model", tool_argument(arguments, "model")},
                               {"messages", json::Value::array({message})}};
        return client.post(base + "/bridge/ask").json_body(chat);
    }
    if (tool == "inbox") {
        return client.get(base + "/bridge/inbox");
    }
    if (tool == "reply") {
        const json::Value reply{{"ticket", tool_argument(arguments, "ticket")},
                                {"text", tool_argument(arguments, "text")}};
        return client.post(base + "/bridge/reply").json_body(reply);
    }
    throw Error("Unknown tool");
}

} // namespace

Async<json::Value> bridge_request(const std::string& file, std::string_view tool, const json::Value& arguments) {
    const BridgeAccess access = unwrap(co_await run_blocking([file] { return read_bridge_file(file); }));
    const http::ClientResponse answer =
        co_await http::send(tool_request(access.port, tool, arguments).header("x-bridge", access.secret));
    // Integer division keeps the first digit: 204 gives 2 and passes, 302 gives 3 and fails.
    if (answer.status / 100 != 2) {
        // The body is the console's own word for the failure. Its guard, which a stale file meets, sends none.
        throw Error(answer.body.empty() ? http::describe_status(answer.status) : to_utf8_lossy(answer.body));
    }
    // A success with an empty body still fails here, since empty text is not JSON.
    co_return unwrap(json::from_text<json::Value>(answer.body));
}

} // namespace tallowick
