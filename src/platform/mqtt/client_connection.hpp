#pragma once

#include "platform/mqtt/client.hpp"
#include "platform/mqtt/in_flight.hpp"
#include "platform/mqtt/packet.hpp"
#include "platform/runtime/queue.hpp"
#include "platform/runtime/wakeup.hpp"

#include <deque>
#include <mutex>
#include <optional>

namespace tallowick::mqtt {

/// What stands behind a `Client` and its publishers. It is made on the thread that calls `run`; all else that is public
/// may be called from any thread.
class ClientConnection {
public:
    ClientConnection(std::string_view filter, const ClientOptions& options);

    /// Speaks to the broker. Ends only by failing.
    Async<> run(std::unique_ptr<Stream> stream);

    /// Fails every wait, present and future. The first reason holds.
    void end(const Error& reason);

    Async<> subscribed();
    Async<Message> receive();
    Async<> publish(Message message);

private:
    /// A message with its place in one of the two bounded queues.
    struct Queued {
        Message message;
        Permit place;
    };

    Async<> read_packets(Stream& stream);
    Async<> write_packets(Stream& stream);
    Async<> keep_alive();

    Async<> accept(Publish publish);
    Result<> handle(const Packet& packet);
    void send(const Packet& packet);
    std::string take_output();

    Wakeup output_ready_;
    Semaphore outbox_room_;
    Semaphore inbox_room_;
    Queue<Result<>> subscription_;
    Queue<Result<Queued>> inbox_;

    std::mutex mutex_;
    std::deque<Queued> outbox_;
    std::optional<Error> failure_;

    // These belong to the thread of `run`.
    Duration ping_interval_;
    InFlight in_flight_;
    std::optional<PacketId> subscribe_id_;
    /// Encoded packets that go out ahead of the outbox, since no window may hold them back.
    std::string urgent_;
    bool heard_since_ping_ = true;
    bool waiting_for_receiver_ = false;
};

} // namespace tallowick::mqtt
