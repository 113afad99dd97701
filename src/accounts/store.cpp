#include "accounts/store.hpp"

#include "build_settings.hpp"
#include "platform/base/embedded_file.hpp"
#include "platform/base/number.hpp"
#include "platform/os/output.hpp"
#include "platform/postgres/connection.hpp"
#include "platform/runtime/task.hpp"

#include <algorithm>
#include <cstdlib>

namespace tallowick {

/// The files of migrations/, in order. Each name begins with its version.
std::span<const EmbeddedFile> migration_files();

namespace {

bool is_socket_directory(const std::string& host) {
    return host.starts_with('/');
}

Async<> database_connection_task(postgres::Connection connection) {
    if (!co_await attempt(connection.drive())) {
        // A hub without its store can serve nothing. Whatever supervises it starts it afresh.
        print_diagnostic("PostgreSQL disconnected");
        std::_Exit(1);
    }
}

/// Applies every missing version, or none. The advisory lock makes hubs that start together take turns.
Async<> migrate(postgres::Client& db) {
    postgres::Transaction transaction = co_await db.begin();
    co_await db.batch("SELECT pg_advisory_xact_lock(143915726);"
                      "CREATE TABLE IF NOT EXISTS tw_migrations(id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY, "
                      "version int UNIQUE NOT NULL, applied_at timestamptz NOT NULL DEFAULT now())");
    co_await db.execute("SELECT set_config('tallowick.domain',$1,true)", build_settings::domain);
    for (const auto& [name, sql] : migration_files()) {
        const unsigned version = unwrap(parse_unsigned<unsigned>(name.substr(0, name.find('-'))));
        if (!co_await db.query_optional("SELECT 1 FROM tw_migrations WHERE version=$1", version)) {
            co_await db.batch(std::string(sql));
            co_await db.execute("INSERT INTO tw_migrations(version) VALUES($1)", version);
        }
    }
    co_await transaction.commit();
}

} // namespace

Async<std::shared_ptr<Store>> open_store(std::string database_url) {
    // The connection is never encrypted, so it must not leave the machine.
    const std::vector<std::string> hosts = unwrap(postgres::hosts_of(database_url));
    if (hosts.empty() || !std::ranges::all_of(hosts, is_socket_directory)) {
        throw Error("Use a private PostgreSQL socket");
    }
    auto [client, connection] = co_await postgres::connect(std::move(database_url));
    spawn(database_connection_task(std::move(connection)), Placement::any_thread);
    // Every statement reads the views, whose joins take the server longer to plan than to run; left to itself it
    // plans some of them afresh for each use.
    co_await client.batch("SET plan_cache_mode TO force_generic_plan");
    co_await migrate(client);
    co_return std::make_shared<Store>(std::move(client));
}

} // namespace tallowick
