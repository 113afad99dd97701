#include "gui/account_call.hpp"

#include "platform/json/value.hpp"
#include "records/characters.hpp"

#include <algorithm>

namespace tallowick {
namespace {

constexpr Duration action_limit = 10s;
/// Each step of a team set waits for an agent.
constexpr Duration team_run_limit = 1200s;
constexpr std::size_t max_error_code_size = 63;

/// Anything else, such as a proxy's error page, is not shown to the user.
bool is_error_code(std::string_view text) {
    return text.size() <= max_error_code_size && std::ranges::all_of(text, is_letter_char);
}

} // namespace

Async<json::Value> account_call(const RoomConnection& connection, const Action& action) {
    http::ClientRequest request = connection.client.post(directory_base_url(connection) + "/accounts")
                                      .json_body(action)
                                      .within(action.action == "runSet" ? team_run_limit : action_limit);
    if (connection.accounts) {
        request = std::move(request).bearer(connection.token);
    }
    const auto answer = co_await attempt(http::send(std::move(request)));
    if (!answer) {
        throw Error(account_offline, answer.error());
    }
    if (answer->status / 100 != 2) {
        throw Error(is_error_code(answer->body) ? answer->body : account_offline);
    }
    co_return unwrap(json::from_text<json::Value>(answer->body));
}

} // namespace tallowick
