#pragma once

#include "platform/http/response.hpp"

namespace tallowick::http {

struct Delivery {
    /// As the answer to HEAD: the length is announced and the body left out.
    bool head_only = false;
    bool keep_alive = false;
    /// For each piece of a large body, which a client that stops reading would otherwise keep in memory for good.
    Duration patience{};
};

/// An answer with a header that would break its line is replaced by a 500.
Async<> write_response(Stream& stream, Response response, Delivery delivery);

} // namespace tallowick::http
