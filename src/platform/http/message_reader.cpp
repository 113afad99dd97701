#include "platform/http/message_reader.hpp"

#include <boost/beast/http/basic_parser.hpp>

#include <algorithm>
#include <variant>

namespace tallowick::http {
namespace {

namespace beast = boost::beast::http;
using boost::beast::error_code;
using boost::beast::string_view;

constexpr std::size_t first_buffer_size = 4 * 1024;
/// Also the most that a head, or the line before a chunk, may take.
constexpr std::size_t max_buffer_size = 64 * 1024;

struct Collected {
    Head head;
    std::string body;
};

template <bool is_request>
class Collector final : public beast::basic_parser<is_request> {
public:
    explicit Collector(Collected& message) : message_(message) {
        this->header_limit(max_buffer_size);
        this->body_limit(boost::none);
    }

private:
    void on_request_impl(beast::verb, string_view method, string_view target, int, error_code&) override {
        message_.head.method = method;
        message_.head.target = target;
    }
    void on_response_impl(int status, string_view, int, error_code&) override { message_.head.status = status; }
    void on_field_impl(beast::field, string_view name, string_view value, error_code&) override {
        message_.head.headers.add(name, value);
    }
    std::size_t on_body_impl(string_view bytes, error_code&) override {
        message_.body += bytes;
        return bytes.size();
    }
    std::size_t on_chunk_body_impl(std::uint64_t, string_view bytes, error_code& failure) override {
        return on_body_impl(bytes, failure);
    }
    void on_header_impl(error_code&) override {}
    void on_body_init_impl(const boost::optional<std::uint64_t>&, error_code&) override {}
    void on_chunk_header_impl(std::uint64_t, string_view, error_code&) override {}
    void on_finish_impl(error_code&) override {}

    Collected& message_;
};

[[noreturn]] void throw_cut_short() {
    throw Error("the connection closed in the middle of a message");
}

} // namespace

/// Beast's parser for one message of either kind.
class MessageReader::Parser : public Collected {
public:
    explicit Parser(Kind kind) {
        if (kind == Kind::answers) {
            collector_.emplace<Collector<false>>(*this);
        }
    }

    template <class Use>
    auto with(Use use) {
        return std::visit(use, collector_);
    }

    bool has_head() {
        return with([](auto& parser) { return parser.is_header_done(); });
    }

private:
    std::variant<Collector<true>, Collector<false>> collector_{std::in_place_index<0>, *this};
};

MessageReader::MessageReader(Stream& stream, Kind kind) : stream_(stream), kind_(kind), buffer_(first_buffer_size) {}

MessageReader::~MessageReader() = default;

Async<std::optional<Head>> MessageReader::read_head() {
    parser_ = std::make_unique<Parser>(kind_);
    for (std::size_t size = parse(); !parser_->has_head(); size += parse()) {
        // Beast's own limit starts anew with each piece of a head that it is given.
        if (size > max_buffer_size) {
            throw Error("malformed HTTP: the head is too long");
        }
        if (!co_await receive()) {
            if (parser_->with([](auto& parser) { return parser.got_some(); })) {
                throw_cut_short();
            }
            co_return std::nullopt;
        }
    }
    parser_->head.keep_alive = parser_->with([](auto& parser) { return parser.keep_alive(); });
    co_return std::move(parser_->head);
}

Async<std::optional<std::string>> MessageReader::read_body(std::size_t limit) {
    if (declared_length() > limit) {
        co_return std::nullopt;
    }
    parser_->with([](auto& parser) { parser.eager(true); });
    for (parse(); !is_complete() && parser_->body.size() <= limit; parse()) {
        if (!co_await receive()) {
            // That is the proper end of an answer which declares no length.
            error_code failure;
            parser_->with([&](auto& parser) { parser.put_eof(failure); });
            if (failure) {
                throw_cut_short();
            }
        }
    }
    if (parser_->body.size() > limit) {
        co_return std::nullopt;
    }
    co_return std::move(parser_->body);
}

bool MessageReader::is_complete() const {
    return parser_->with([](auto& parser) { return parser.is_done(); });
}

std::uint64_t MessageReader::declared_length() const {
    return parser_->with([](auto& parser) { return parser.content_length().value_or(0); });
}

Async<> MessageReader::await_hang_up() {
    while (unread().size() < max_buffer_size) {
        if (!co_await stream_.readable_unless_cancelled()) {
            co_return;
        }
        if (!(co_await attempt(receive())).value_or(false)) {
            co_return;
        }
    }
    co_await sleep_forever();
}

/// Gives the parser what has been received, up to the end of the head or of the message. Tells how much it took.
std::size_t MessageReader::parse() {
    if (begin_ == end_ || is_complete()) {
        return 0;
    }
    error_code failure;
    const std::size_t taken =
        parser_->with([&](auto& parser) { return parser.put(boost::asio::buffer(unread()), failure); });
    if (failure && failure != beast::error::need_more) {
        throw Error("malformed HTTP: " + failure.message());
    }
    begin_ += taken;
    return taken;
}

/// False at the end of the stream.
Async<bool> MessageReader::receive() {
    // The buffer grows only for peers that fill it.
    if (end_ == buffer_.size()) {
        buffer_.resize(std::min(2 * buffer_.size(), max_buffer_size));
    }
    std::shift_left(buffer_.data(), buffer_.data() + end_, static_cast<std::ptrdiff_t>(begin_));
    end_ -= std::exchange(begin_, 0);
    if (end_ == buffer_.size()) {
        throw Error("malformed HTTP: a line is too long");
    }
    const std::size_t count = co_await stream_.read_some(std::span(buffer_).subspan(end_));
    end_ += count;
    if (count > 0) {
        last_received_ = Clock::now();
    }
    co_return count > 0;
}

} // namespace tallowick::http
