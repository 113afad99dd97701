// Connecting to the server, and reading the hosts that a connection string names.
#include "platform/postgres/connection.hpp"

#include "platform/base/text.hpp"
#include "platform/postgres/link.hpp"
#include "platform/runtime/blocking.hpp"

#include <array>
#include <string_view>

namespace tallowick::postgres {
namespace {

Handle connect_blocking(const std::string& connection_string) {
    const std::array<const char*, 3> keys{"dbname", "client_encoding", nullptr};
    const std::array<const char*, 3> values{connection_string.c_str(), "UTF8", nullptr};
    Handle handle(PQconnectdbParams(keys.data(), values.data(), /*expand_dbname=*/1));
    if (PQstatus(handle.get()) != CONNECTION_OK || PQsetnonblocking(handle.get(), 1) != 0) {
        throw libpq_error(PQerrorMessage(handle.get()));
    }
    return handle;
}

} // namespace

Connection::Connection(std::shared_ptr<Link> link) : link_(std::move(link)) {}
Connection::Connection(Connection&&) noexcept = default;
Connection::~Connection() = default;

Async<> Connection::drive() {
    const std::shared_ptr<Link> link = std::move(link_);
    co_await link->watch();
}

Result<std::vector<std::string>> hosts_of(const std::string& connection_string) {
    const CHandle<PQconninfoOption, PQconninfoFree> options(PQconninfoParse(connection_string.c_str(), nullptr));
    if (!options) {
        // libpq's own message quotes the part that it could not read, which may be the password.
        return fail("the database address is neither a valid postgres:// URL nor a list of key=value pairs");
    }
    for (const PQconninfoOption* option = options.get(); option->keyword; ++option) {
        if (option->val && std::string_view(option->keyword) == "host") {
            const std::vector<std::string_view> hosts = split(option->val, ',');
            return std::vector<std::string>(hosts.begin(), hosts.end());
        }
    }
    return std::vector<std::string>();
}

Async<Connected> connect(std::string connection_string) {
    // libpq's polling connect would still read files and look up names on this thread, and ignores connect_timeout.
    Handle handle = co_await run_blocking([text = std::move(connection_string)] { return connect_blocking(text); });
    const auto link = std::make_shared<Link>(std::move(handle));
    co_return Connected{Client(link), Connection(link)};
}

} // namespace tallowick::postgres
