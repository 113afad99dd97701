#pragma once

#include "platform/runtime/async.hpp"

#include <cstddef>
#include <span>
#include <string_view>

namespace tallowick {

/// A two-way byte stream: TCP, TLS or the payload of a WebSocket. Destroying it closes it.
/// One read and one write may be under way at a time, both on one thread.
class Stream {
public:
    virtual ~Stream() = default;

    /// Waits for at least one byte; gives 0 once the peer has finished sending.
    virtual Async<std::size_t> read_some(std::span<char> buffer) = 0;

    /// Writes all of the bytes. After a cancelled write the stream is good only for closing.
    virtual Async<> write(std::string_view bytes) = 0;

    /// Waits until a read may give something at once, and gives false rather than throwing when cancelled. A task that
    /// only watches a stream, and is cancelled each time its partner is done, so ends without unwinding. A stream that
    /// cannot tell gives true at once.
    virtual Async<bool> readable_unless_cancelled() { co_return true; }
};

} // namespace tallowick
