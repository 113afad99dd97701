#pragma once

#include "platform/http/router.hpp"
#include "platform/http/tls.hpp"
#include "platform/runtime/tcp.hpp"

namespace tallowick::http {

struct ServerSettings {
    /// Plain HTTP without one.
    TlsContext tls;
    /// For a request's head, counted from the previous answer, and for any pause within a body or a large answer.
    Duration patience = 30s;
};

/// Serves HTTP/1.1 until it is cancelled, each connection as a task on one of the runtime's threads.
/// Nothing that a client or a handler does ends it.
Async<> serve(TcpListener listener, Router router, ServerSettings settings = {});

} // namespace tallowick::http
