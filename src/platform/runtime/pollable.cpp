#include "platform/runtime/pollable.hpp"

#include "platform/runtime/event_loop.hpp"

#include <boost/asio/posix/basic_stream_descriptor.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace tallowick {
namespace {

namespace asio = boost::asio;
using boost::system::error_code;
using Watch = asio::posix::basic_stream_descriptor<asio::io_context::executor_type>;

/// A failure becomes an `Error`; a cancellation stays what it is.
void throw_if(const error_code& failure) {
    if (failure == asio::error::operation_aborted) {
        throw boost::system::system_error(failure);
    }
    if (failure) {
        throw Error(failure.message());
    }
}

Async<> wait_for(Watch& watch, Watch::wait_type readiness) {
    error_code failure;
    co_await watch.async_wait(readiness, asio::redirect_error(asio::use_awaitable, failure));
    throw_if(failure);
}

} // namespace

struct Pollable::Attachment {
    Watch watch{EventLoop::current().executor()};

    ~Attachment() { watch.release(); }
};

Pollable::Pollable(Descriptor descriptor) : descriptor_(std::move(descriptor)) {}
Pollable::Pollable(Pollable&&) noexcept = default;
Pollable::~Pollable() = default;

Pollable& Pollable::operator=(Pollable&& other) noexcept {
    // The loop lets go of the old descriptor before that is closed.
    attachment_ = std::move(other.attachment_);
    descriptor_ = std::move(other.descriptor_);
    return *this;
}

Pollable::Attachment& Pollable::attachment() {
    if (!attachment_) {
        auto fresh = std::make_unique<Attachment>();
        error_code failure;
        throw_if(fresh->watch.assign(descriptor_.get(), failure));
        attachment_ = std::move(fresh);
    }
    return *attachment_;
}

Async<> Pollable::readable() {
    return wait_for(attachment().watch, Watch::wait_read);
}

Async<bool> Pollable::readable_unless_cancelled() {
    error_code failure;
    co_await attachment().watch.async_wait(Watch::wait_read, asio::redirect_error(asio::use_awaitable, failure));
    if (failure == asio::error::operation_aborted) {
        co_return false;
    }
    throw_if(failure);
    co_return true;
}

Async<> Pollable::writable() {
    return wait_for(attachment().watch, Watch::wait_write);
}

Async<bool> Pollable::readable_or_writable() {
    Watch& watch = attachment().watch;
    co_return co_await race(wait_for(watch, Watch::wait_read), wait_for(watch, Watch::wait_write)) == 0;
}

Async<std::size_t> Pollable::read_some(std::span<char> buffer) {
    error_code failure;
    const std::size_t count = co_await attachment().watch.async_read_some(
        asio::buffer(buffer.data(), buffer.size()), asio::redirect_error(asio::use_awaitable, failure));
    if (failure != asio::error::eof) {
        throw_if(failure);
    }
    co_return count;
}

void Pollable::detach() {
    attachment_.reset();
}

} // namespace tallowick
