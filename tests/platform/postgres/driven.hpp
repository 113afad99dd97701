#pragma once

#include "platform/postgres/connection.hpp"
#include "platform/runtime/task.hpp"
#include "support/postgres_cluster.hpp"

#include <string>
#include <utility>

// What the tests of the PostgreSQL client share.
namespace tallowick::postgres {

inline Async<> drive(Connection connection) {
    co_await connection.drive();
}

struct Driven {
    Client client;
    TaskHandle driver;
};

/// A client whose connection a task of this runtime drives.
inline Async<Driven> open(const PostgresCluster& cluster) {
    auto [client, connection] = co_await connect(cluster.url());
    co_return Driven{std::move(client), spawn(drive(std::move(connection)), Placement::any_thread)};
}

template <class T>
Async<std::string> sqlstate_of(Async<T> statement) {
    const Result<T> result = co_await attempt(std::move(statement));
    co_return result ? "ok" : result.error().code();
}

} // namespace tallowick::postgres
