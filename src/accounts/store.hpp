#pragma once

#include "platform/postgres/client.hpp"
#include "platform/runtime/lock.hpp"

#include <memory>
#include <string>

namespace tallowick {

/// The hub's one PostgreSQL connection behind its lock. A transaction lives within one hold of the lock:
///
///     const auto db = co_await store.lock();
///     postgres::Transaction transaction = co_await db->begin();
using Store = Mutex<postgres::Client>;

/// Connects over a Unix-domain socket and brings the schema up to date. From then on the loss of the connection
/// prints "PostgreSQL disconnected" and ends the process with status 1.
Async<std::shared_ptr<Store>> open_store(std::string database_url);

} // namespace tallowick
