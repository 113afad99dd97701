/*
 * Turns a Response into the bytes of an HTTP/1.1 answer and writes them in order: the head
 * together with the first piece of the body, then the remaining pieces, then the content of a file
 * if the answer has one. The head announces the length before the rest is sent, so a later failure
 * can only end the answer early.
 */
#include "platform/http/response_writer.hpp"

#include "platform/runtime/blocking.hpp"

#include <fmt/chrono.h>

#include <ctime>

namespace tallowick::http {
namespace {

constexpr std::size_t file_chunk_size = 4096;
/// Each read is a trip to another thread, which costs far more than a chunk does.
constexpr std::size_t file_read_size = 16 * file_chunk_size;
/// So much of a body leaves in one write, the first piece together with the head.
constexpr std::size_t body_piece_size = 64 * 1024;

const std::string& current_date() {
    thread_local std::time_t second = 0;
    thread_local std::string text;
    // The exchange stores the new second and yields the old one, so a thread formats the date once
    // for a run of calls within one second. Being thread_local, the cache needs no lock.
    if (const std::time_t now = std::time(nullptr); std::exchange(second, now) != now) {
        text = fmt::format("{:%a, %d %b %Y %T} GMT", fmt::gmtime(now));
    }
    return text;
}

std::string head_of(const Response& response, Delivery delivery) {
    std::string head;
    head.reserve(256 + std::min(response.body.size(), body_piece_size));
    const auto out = std::back_inserter(head);
    fmt::format_to(out, "HTTP/1.1 {} {}\r\ndate: {}\r\n", response.status, reason_phrase(response.status),
                   current_date());
    // A length that the handler has set itself is kept, so the header does not appear twice. The
    // size is that of the whole response even for HEAD, where write_response sends no body.
    if (response.status != 204 && !response.headers.get("content-length")) {
        fmt::format_to(out, "content-length: {}\r\n", response.file ? response.file->size : response.body.size());
    }
    // Said either way, since an HTTP/1.0 client assumes the opposite of a later one.
    head += delivery.keep_alive ? "connection: keep-alive\r\n" : "connection: close\r\n";
    response.headers.write_to(head);
    return head;
}

Async<> write_file(Stream& stream, RegularFile file) {
    const auto source = std::make_shared<Descriptor>(std::move(file.descriptor));
    for (std::uint64_t left = file.size; left > 0;) {
        // A file of 100000 bytes takes reads of 65536 and 34464 if they come back full. A short
        // read only means another turn, as `left` drops by what arrived.
        const std::string block = co_await run_blocking([source, size = std::min<std::uint64_t>(left, file_read_size)] {
            std::string bytes(size, '\0');
            bytes.resize(unwrap(read_some(source->get(), bytes)));
            return bytes;
        });
        if (block.empty()) {
            throw Error("the file became shorter while it was sent");
        }
        for (std::size_t offset = 0; offset < block.size(); offset += file_chunk_size) {
            co_await stream.write(std::string_view(block).substr(offset, file_chunk_size));
        }
        left -= block.size();
    }
}

} // namespace

Async<> write_response(Stream& stream, Response response, Delivery delivery) {
    if (!response.headers.check()) {
        response = empty_response(500);
    }
    const std::string_view body = delivery.head_only ? std::string_view() : response.body;
    std::string message = head_of(response, delivery);
    message += body.substr(0, body_piece_size);
    if (body.size() <= body_piece_size) {
        co_await stream.write(message);
    } else {
        // A body of 150000 bytes leaves as 65536 with the head, 65536 and 18928, and the deadline
        // starts anew for each write.
        co_await with_deadline(delivery.patience, stream.write(message));
        for (std::size_t offset = body_piece_size; offset < body.size(); offset += body_piece_size) {
            co_await with_deadline(delivery.patience, stream.write(body.substr(offset, body_piece_size)));
        }
    }
    if (response.file && !delivery.head_only) {
        co_await write_file(stream, *std::move(response.file));
    }
}

} // namespace tallowick::http
