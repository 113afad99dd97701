// How the link sees the server hang up on an idle connection, and hears why the connection went.
#include "platform/postgres/link.hpp"
#include "platform/runtime/blocking.hpp"

#include <poll.h>

#include <array>
#include <cerrno>

namespace tallowick::postgres {
namespace {

/// Waits until the server hangs up, which shows even to a socket that nobody reads, or until `stop` can be read.
/// Tells which.
bool await_hang_up(const Descriptor& socket, const Descriptor& stop) {
    std::array<pollfd, 2> watched{
        {{.fd = socket.get(), .events = POLLRDHUP, .revents = 0}, {.fd = stop.get(), .events = POLLIN, .revents = 0}}};
    while (::poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) {
            throw os_error(errno);
        }
    }
    return watched[1].revents == 0;
}

} // namespace

/// Between turns nobody reads the socket, and no answer is due; what it can show then is the server hanging up. The
/// watch has a copy of its own, made from ours rather than from libpq's, which a turn may be using.
Async<> Link::watch_for_hang_up(std::shared_ptr<Descriptor> stop) {
    const bool hung_up =
        co_await run_blocking([socket = duplicate(socket_.get()), stop] { return await_hang_up(socket, *stop); });
    if (!hung_up) {
        co_return;
    }
    const std::scoped_lock lock(mutex_);
    hung_up_ = true;
    // A turn reads what the server said last: one started here, or the one under way once its round is done.
    if (!serving_ && !lost_) {
        start_turn(&EventLoop::current());
    }
}

/// The server has hung up, so what it said last, and then the end, are in the socket already.
Async<> Link::hear_hang_up() {
    PGconn* const connection = handle_.get();
    while (PQconsumeInput(connection)) {
        // Parsing hands what came to the notice receiver.
        static_cast<void>(PQisBusy(connection));
        co_await socket_.readable();
    }
    throw libpq_error(PQerrorMessage(connection));
}

/// Why the connection went: the server's own word when it said one before it went, else libpq's or the socket's.
Error Link::cause_of_loss(Error failure) {
    PGconn* const connection = handle_.get();
    // Once libpq knows that the connection is gone it reads no more, so what is left in its buffer comes at once.
    if (PQstatus(connection) == CONNECTION_BAD) {
        while (const ResultHandle rest{PQgetResult(connection)}) {
            note_farewell(rest.get());
        }
    }
    return farewell_ ? *farewell_ : std::move(failure);
}

/// The server says why before it ends the session: in answer to a statement, or in a notice between statements.
void Link::note_farewell(const PGresult* result) {
    if (!farewell_ && is_farewell(result)) {
        farewell_ = server_error(result);
    }
}

void Link::hear_notice(void* self, const PGresult* notice) {
    static_cast<Link*>(self)->note_farewell(notice);
}

} // namespace tallowick::postgres
