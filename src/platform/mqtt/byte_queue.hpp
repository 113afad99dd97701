#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tallowick::mqtt {

/// Bytes that are added at the back and taken off the front.
class ByteQueue {
public:
    std::string_view bytes() const { return std::string_view(buffer_).substr(start_); }

    /// Moves nothing, so views of what was taken stay good until the next call of `back` or `tidy`.
    void take(std::size_t count) { start_ += count; }

    /// The string to append to.
    std::string& back() {
        tidy();
        return buffer_;
    }

    /// Forgets what was taken, once that outweighs the rest, and gives back the room that a large packet needed.
    void tidy() {
        if (start_ > 0 && start_ >= buffer_.size() - start_) {
            buffer_.erase(0, start_);
            start_ = 0;
            if (buffer_.capacity() > kept_capacity) {
                buffer_.shrink_to_fit();
            }
        }
    }

private:
    static constexpr std::size_t kept_capacity = 128 * 1024;

    std::string buffer_;
    std::size_t start_ = 0;
};

} // namespace tallowick::mqtt
