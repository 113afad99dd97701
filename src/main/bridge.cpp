#include "bridge/client.hpp"
#include "bridge/mcp_server.hpp"
#include "main/roads.hpp"
#include "platform/json/value.hpp"
#include "platform/os/output.hpp"

namespace tallowick {
namespace {

using Bridge = Cli::Bridge;

Async<> print_answer(const std::string& file, std::string_view tool, json::Value arguments = json::Value::object()) {
    unwrap(print_line(json::to_text(co_await bridge_request(file, tool, arguments))));
}

Async<> run_command(const std::string& file, const Bridge::Models&) {
    return print_answer(file, "models");
}

Async<> run_command(const std::string& file, const Bridge::Ask& ask) {
    return print_answer(file, "ask", {{"model", ask.model}, {"prompt", ask.prompt}});
}

Async<> run_command(const std::string& file, const Bridge::Inbox&) {
    return print_answer(file, "inbox");
}

Async<> run_command(const std::string& file, const Bridge::Reply& reply) {
    return print_answer(file, "reply", {{"ticket", reply.ticket}, {"text", reply.text}});
}

Async<> run_command(const std::string& file, const Bridge::Mcp&) {
    return bridge_stdio(file);
}

} // namespace

Async<> follow_road(const Cli&, const Cli::Bridge& bridge) {
    return std::visit([&bridge](const auto& command) { return run_command(bridge.file, command); }, bridge.command);
}

} // namespace tallowick
