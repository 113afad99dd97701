#pragma once

#include "platform/os/file.hpp"
#include "platform/runtime/async.hpp"

#include <cstddef>
#include <memory>
#include <span>

namespace tallowick {

/// A non-blocking descriptor that tasks can wait on. It attaches itself to the loop of the first task that waits,
/// and can move to another thread before that, or after `detach`.
class Pollable {
public:
    explicit Pollable(Descriptor descriptor);
    Pollable(Pollable&&) noexcept;
    Pollable& operator=(Pollable&&) noexcept;
    ~Pollable();

    int get() const { return descriptor_.get(); }

    Async<> readable();
    /// The same, but gives false instead of throwing when the wait is cancelled.
    Async<bool> readable_unless_cancelled();
    Async<> writable();
    /// Waits until it can be read or written, and tells whether it can be read.
    Async<bool> readable_or_writable();
    /// Gives 0 at the end. A cancelled read loses nothing.
    Async<std::size_t> read_some(std::span<char> buffer);

    /// Leaves the loop. No wait may be under way.
    void detach();

private:
    struct Attachment;
    Attachment& attachment();

    Descriptor descriptor_;
    std::unique_ptr<Attachment> attachment_;
};

} // namespace tallowick
