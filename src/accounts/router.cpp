#include "accounts/router.hpp"

#include "accounts/answer.hpp"
#include "accounts/dispatcher.hpp"
#include "accounts/downloads.hpp"
#include "assets/routers.hpp"

namespace tallowick {
namespace {

Async<http::Response> accounts_route(const AccountsState& state, const http::Request& request) {
    co_return co_await answer_with(account_dispatcher(state, request.headers, http::read_json_body<Action>(request)));
}

http::Router accounts_router(const AccountsState& state) {
    http::Router router;
    router.post("/v1/accounts", std::bind_front(accounts_route, state), max_action_size);
    router.merge(downloads_router()).merge(console_assets_router()).merge(portal_pages_router());
    return router;
}

} // namespace

Async<http::Router> open_accounts_store(std::string database_url, SocketAddress broker_address) {
    std::shared_ptr<Store> store = co_await open_store(std::move(database_url));
    co_return accounts_router(co_await assemble_state(std::move(store), broker_address));
}

} // namespace tallowick
