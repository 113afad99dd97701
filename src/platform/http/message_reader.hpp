#pragma once

#include "platform/http/headers.hpp"
#include "platform/runtime/stream.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallowick::http {

/// The first line and the headers of a request or of an answer.
struct Head {
    std::string method;
    std::string target;
    unsigned status = 0;
    Headers headers;
    bool keep_alive = false;
};

/// Reads HTTP/1.1 messages from a stream, one after the other. A malformed or unfinished one throws an `Error`.
class MessageReader {
public:
    enum class Kind { requests, answers };

    MessageReader(Stream& stream, Kind kind);
    ~MessageReader();

    /// Nothing when the peer ends the stream between two messages.
    Async<std::optional<Head>> read_head();
    /// Nothing, as soon as it is clear that the body is longer than `limit`.
    Async<std::optional<std::string>> read_body(std::size_t limit);

    /// Whether the message has been read to its end, so that another can follow.
    bool is_complete() const;
    /// 0 when the head declares none.
    std::uint64_t declared_length() const;
    /// When the stream last gave a byte, if it has yet.
    std::optional<Instant> last_received() const { return last_received_; }
    /// What has been received beyond the message.
    std::string_view unread() const { return {buffer_.data() + begin_, end_ - begin_}; }

    /// Returns when the peer ends the stream, and quietly when cancelled while the stream is silent. What the peer
    /// sends meanwhile is kept for the next message, up to a bound.
    Async<> await_hang_up();

private:
    class Parser;

    std::size_t parse();
    Async<bool> receive();

    Stream& stream_;
    Kind kind_;
    std::unique_ptr<Parser> parser_;
    std::vector<char> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::optional<Instant> last_received_;
};

} // namespace tallowick::http
