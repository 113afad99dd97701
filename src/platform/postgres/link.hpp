// The connection to the server and the statements that wait for it, which a `Client` and its `Connection` share. Its
// turns are in link.cpp, the serving of a round of statements in link_round.cpp, and the watch for the server hanging
// up, with the cause of a loss, in link_hang_up.cpp.
#pragma once

#include "platform/os/file.hpp"
#include "platform/postgres/outcome.hpp"
#include "platform/runtime/event.hpp"
#include "platform/runtime/event_loop.hpp"
#include "platform/runtime/pollable.hpp"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tallowick::postgres {

using Handle = CHandle<PGconn, PQfinish>;

class Link : public std::enable_shared_from_this<Link> {
public:
    explicit Link(Handle handle);

    std::shared_ptr<Reply> submit(Command command, bool is_cleanup);
    void desert();
    Async<> watch();

private:
    enum class Next { round, hang_up, over };

    static Descriptor duplicate(int descriptor);

    // Turns.
    static Async<> take_turn(std::shared_ptr<Link> self);
    std::vector<std::unique_ptr<Request>> start_turn(EventLoop* sender);
    Async<> serve_waiting();
    Next take_round(const EventLoop& loop);
    void lose(const Error& cause);

    // A round of statements.
    bool is_prepared(const Request& request) const;
    Async<> serve_round();
    Async<> serve_together();
    bool harvest();
    void check(bool sound) const;
    Async<Result<Outcome>> serve(const Batch& batch);
    Async<Result<Outcome>> serve(const Statement& statement);
    void send_prepared(const std::string& name, const std::vector<Parameter>& parameters);
    Async<Result<Outcome>> finish_exchange();
    Async<> flush(bool harvesting = false);
    Async<Result<Outcome>> collect_results();
    Async<ResultHandle> next_result();

    // Hang-ups, and why the connection went.
    Async<> watch_for_hang_up(std::shared_ptr<Descriptor> stop);
    Async<> hear_hang_up();
    Error cause_of_loss(Error failure);
    void note_farewell(const PGresult* result);
    static void hear_notice(void* self, const PGresult* notice);

    // These belong to the turn.
    /// What the server said as it ended the session. Declared first, since libpq may tell it until the handle is gone.
    std::optional<Error> farewell_;
    Handle handle_;
    Pollable socket_;
    /// By statement text, which is a constant.
    std::unordered_map<std::string_view, std::string> prepared_names_;
    /// The statements being served, each until its caller has its answer.
    std::vector<std::unique_ptr<Request>> round_;
    /// Of a round sent together: how many are answered, the last result of the next one, and whether that was its last.
    std::size_t answered_ = 0;
    ResultHandle partial_;
    bool results_ended_ = false;

    std::mutex mutex_;
    std::deque<std::unique_ptr<Request>> waiting_;
    /// Whether a turn has started and not yet ended. While none has, only cleanups wait.
    bool serving_ = false;
    bool deserted_ = false;
    /// Whether the watch has seen the server hang up.
    bool hung_up_ = false;
    std::optional<Error> lost_;
    /// Where the driver runs, while it does.
    EventLoop* driver_loop_ = nullptr;
    /// Set once the client is gone and served, or the connection lost.
    Event ended_;
};

} // namespace tallowick::postgres
