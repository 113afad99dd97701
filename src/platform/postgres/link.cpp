// The link's turns. Whoever sends a statement while none is being served takes the turn: a task of its own, on the
// sender's thread, serves that statement and those queued behind it, and then leaves the socket to no thread. So a
// caller on that thread hears its outcome without a hop, and one on another thread after one. A sender whose thread
// cannot take the turn, since it belongs to no runtime or to one that is shutting down, has it taken on the driver's
// thread. A statement that the server refuses is a `Result` here; only the loss of the connection is thrown, and then
// every caller still waiting is answered by `lose`.
#include "platform/postgres/link.hpp"

#include "platform/base/scope_exit.hpp"

#include <fcntl.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace tallowick::postgres {
namespace {

/// Statements that go out together at most, so that one turn does not keep the others waiting for long.
constexpr std::size_t most_sent_together = 16;

} // namespace

// libpq closes its descriptor when it fails, so the event loop gets one of its own.
Link::Link(Handle handle) : handle_(std::move(handle)), socket_(duplicate(PQsocket(handle_.get()))) {
    // libpq would print the server's notices on standard error. Only the one that tells why it hangs up counts.
    PQsetNoticeReceiver(handle_.get(), &Link::hear_notice, this);
}

Descriptor Link::duplicate(int descriptor) {
    Descriptor copy(::fcntl(descriptor, F_DUPFD_CLOEXEC, 0));
    if (!copy) {
        throw os_error(errno);
    }
    return copy;
}

std::shared_ptr<Reply> Link::submit(Command command, bool is_cleanup) {
    auto reply = std::make_shared<Reply>();
    auto request = std::make_unique<Request>(std::move(command), reply, is_cleanup);
    EventLoop* const here = EventLoop::find_current();
    std::vector<std::unique_ptr<Request>> refused;
    const std::scoped_lock lock(mutex_);
    if (lost_) {
        reply->outcome = fail(unsent(*lost_));
    } else if (!deserted_) {
        waiting_.push_back(std::move(request));
        if (!serving_) {
            refused = start_turn(here);
        }
    }
    return reply;
}

void Link::desert() {
    const std::scoped_lock lock(mutex_);
    deserted_ = true;
    if (!serving_) {
        ended_.set();
    }
}

Async<> Link::watch() {
    {
        const std::scoped_lock lock(mutex_);
        driver_loop_ = &EventLoop::current();
        // A cleanup may have waited for a turn since before the driver started.
        if (!serving_ && !waiting_.empty() && !lost_) {
            start_turn(driver_loop_);
        }
    }
    const ScopeExit undriven([this] {
        const std::scoped_lock lock(mutex_);
        driver_loop_ = nullptr;
    });
    const auto stop = std::make_shared<Descriptor>(::eventfd(0, EFD_CLOEXEC));
    if (!*stop) {
        throw os_error(errno);
    }
    const ScopeExit stop_watching([&stop] {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = ::write(stop->get(), &one, sizeof one);
    });
    co_await race(ended_.wait(), watch_for_hang_up(stop));
    // After a hang-up, a turn reads why.
    co_await ended_.wait();
    const std::scoped_lock lock(mutex_);
    if (lost_) {
        throw *lost_;
    }
}

Async<> Link::take_turn(std::shared_ptr<Link> self) {
    co_await self->serve_waiting();
}

/// Under the lock, while no turn is served: starts one on the sender's thread, or else on the driver's. Where neither
/// can serve, the statements that someone awaits fail at once, and are handed back to be destroyed outside the lock; a
/// cleanup waits for the next turn.
std::vector<std::unique_ptr<Request>> Link::start_turn(EventLoop* sender) {
    const auto can_serve = [](const EventLoop* loop) { return loop && !loop->is_closing(); };
    if (EventLoop* const loop = can_serve(sender) ? sender : can_serve(driver_loop_) ? driver_loop_ : nullptr) {
        serving_ = true;
        loop->start(take_turn(shared_from_this()), [](std::exception_ptr) {});
        return {};
    }
    std::vector<std::unique_ptr<Request>> refused;
    std::deque<std::unique_ptr<Request>> cleanups;
    for (std::unique_ptr<Request>& request : waiting_) {
        if (request->is_cleanup) {
            cleanups.push_back(std::move(request));
        } else {
            request->reply->outcome = fail("no task drives the connection");
            refused.push_back(std::move(request));
        }
    }
    waiting_.swap(cleanups);
    if (deserted_) {
        ended_.set();
    }
    return refused;
}

Async<> Link::serve_waiting() {
    const EventLoop& loop = EventLoop::current();
    // A turn that is cancelled halfway, as when the runtime ends, leaves the connection midway.
    bool midway = false;
    const ScopeExit give_up([&] {
        if (midway) {
            lose(Error("the connection was abandoned in the middle of a statement"));
        }
    });
    for (Next next{}; (next = take_round(loop)) != Next::over;) {
        midway = true;
        Result<> served = co_await attempt(next == Next::round ? serve_round() : hear_hang_up());
        midway = false;
        if (!served) {
            lose(cause_of_loss(std::move(served).error()));
            co_return;
        }
    }
}

/// Under the lock, what the turn does next: a round of statements, which it moves to `round_`, or reading why the
/// server hung up; or nothing, when none waits or this thread's runtime is shutting down. A round is one request, or
/// several statements that the server already knows, which go out together and are answered without a wait between
/// them.
Link::Next Link::take_round(const EventLoop& loop) {
    std::vector<std::unique_ptr<Request>> refused;
    const std::scoped_lock lock(mutex_);
    if (hung_up_) {
        return Next::hang_up;
    }
    if (!waiting_.empty() && !loop.is_closing()) {
        do {
            round_.push_back(std::move(waiting_.front()));
            waiting_.pop_front();
        } while (!waiting_.empty() && round_.size() < most_sent_together && is_prepared(*round_.front()) &&
                 is_prepared(*waiting_.front()));
        return Next::round;
    }
    // No wait is under way, and the next turn may be on any thread.
    socket_.detach();
    serving_ = false;
    if (!waiting_.empty()) {
        // A turn that begins a statement now would be cancelled in the middle of it.
        refused = start_turn(nullptr);
    } else if (deserted_) {
        ended_.set();
    }
    return Next::over;
}

/// From now on every statement fails: those of the round hear that they may have taken effect, and those still
/// waiting that they never reached the server.
void Link::lose(const Error& cause) {
    std::deque<std::unique_ptr<Request>> waited;
    {
        const std::scoped_lock lock(mutex_);
        if (!lost_) {
            lost_ = cause;
        }
        waited.swap(waiting_);
        ended_.set();
    }
    for (std::unique_ptr<Request>& request : round_) {
        if (request) {
            answer(request, fail(interrupted(cause)));
        }
    }
    round_.clear();
    for (std::unique_ptr<Request>& request : waited) {
        answer(request, fail(unsent(cause)));
    }
    // Whichever thread lets the link go last, the socket has left this one's loop.
    socket_.detach();
}

std::shared_ptr<Reply> submit(const std::shared_ptr<Link>& link, Command command) {
    // A client that has been moved from has no link.
    return link ? link->submit(std::move(command), /*is_cleanup=*/false) : std::make_shared<Reply>();
}

void submit_cleanup(const std::shared_ptr<Link>& link, Command command) {
    if (link) {
        link->submit(std::move(command), /*is_cleanup=*/true);
    }
}

void desert(Link& link) {
    link.desert();
}

} // namespace tallowick::postgres
