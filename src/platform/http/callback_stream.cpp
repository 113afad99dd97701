#include "platform/http/callback_stream.hpp"

#include <boost/asio/error.hpp>

namespace tallowick::http {

using boost::system::error_code;

CallbackStream::CallbackStream(std::unique_ptr<Stream> stream, std::string already_read)
    : stream_(std::move(stream)), already_read_(std::move(already_read)) {}

void CallbackStream::read(std::span<char> buffer, Callback done) {
    auto report = [this, wanted = buffer.size(), done = std::move(done)](const Result<>& outcome) mutable {
        const bool at_end = outcome && read_count_ == 0 && wanted > 0;
        done(at_end ? error_code(boost::asio::error::eof) : note(outcome), outcome ? read_count_ : 0);
    };
    reading_ = spawn(read_into(buffer), Placement::this_thread, std::move(report));
}

void CallbackStream::write(std::string bytes, Callback done) {
    auto report = [this, size = bytes.size(), done = std::move(done)](const Result<>& outcome) mutable {
        done(note(outcome), outcome ? size : 0);
    };
    writing_ = spawn(write_all(std::move(bytes)), Placement::this_thread, std::move(report));
}

void CallbackStream::close() {
    failure_ = Error("the connection is closed");
    for (const auto& task : {reading_, writing_}) {
        if (task) {
            task->abort();
        }
    }
}

Async<> CallbackStream::read_into(std::span<char> buffer) {
    if (failure_) {
        throw Error(*failure_);
    }
    read_count_ = already_read_.copy(buffer.data(), buffer.size());
    already_read_.erase(0, read_count_);
    if (read_count_ == 0 && !buffer.empty()) {
        read_count_ = co_await stream_->read_some(buffer);
    }
}

Async<> CallbackStream::write_all(std::string bytes) {
    if (failure_) {
        throw Error(*failure_);
    }
    co_await stream_->write(bytes);
}

error_code CallbackStream::note(const Result<>& outcome) {
    if (outcome) {
        return {};
    }
    failure_ = outcome.error();
    return boost::asio::error::connection_aborted;
}

} // namespace tallowick::http
