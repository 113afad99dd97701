#pragma once

#include "platform/runtime/stream.hpp"
#include "platform/runtime/task.hpp"

#include <boost/system/error_code.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace tallowick::http {

/// Offers a `Stream` to code that is written with callbacks, by running each read and write as a task of its own.
/// Every callback is called exactly once and never at once; it must keep this object alive.
class CallbackStream {
public:
    using Callback = std::move_only_function<void(boost::system::error_code, std::size_t)>;

    /// `already_read` is given out ahead of what the stream gives.
    CallbackStream(std::unique_ptr<Stream> stream, std::string already_read);

    void read(std::span<char> buffer, Callback done);
    void write(std::string bytes, Callback done);
    /// Fails what is under way, and all that follows.
    void close();

    /// The stream's own failure, of which a callback hears only that there was one.
    const std::optional<Error>& failure() const { return failure_; }

private:
    Async<> read_into(std::span<char> buffer);
    Async<> write_all(std::string bytes);
    boost::system::error_code note(const Result<>& outcome);

    std::unique_ptr<Stream> stream_;
    std::string already_read_;
    std::size_t read_count_ = 0;
    std::optional<TaskHandle> reading_;
    std::optional<TaskHandle> writing_;
    std::optional<Error> failure_;
};

} // namespace tallowick::http
