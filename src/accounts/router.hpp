#pragma once

#include "platform/base/address.hpp"
#include "platform/http/router.hpp"

#include <string>

namespace tallowick {

/// Opens and migrates the store, and gives every route of a hub in accounts mode. The router keeps the store open.
Async<http::Router> open_accounts_store(std::string database_url, SocketAddress broker_address);

} // namespace tallowick
