#include "platform/mqtt/broker/broker.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace tallowick::mqtt {
namespace {

/// Small enough for a short input to reach every bound.
constexpr BrokerSettings settings{.most_connections = 3,
                                  .largest_packet = 200,
                                  .most_in_flight = 2,
                                  .most_queued = 3,
                                  .segment_size = 400,
                                  .largest_backlog = 2'000,
                                  .all_holdings = 3'000,
                                  .kept_up_holding = 300,
                                  .most_filters = 3,
                                  .most_filter_bytes = 3 * filter_level_cost + 20,
                                  .most_retained = 3,
                                  .most_retained_bytes = 3 * retained_level_cost + 600,
                                  .turn_steps = 2,
                                  .first_turn_steps = 1,
                                  .retained_ahead = 300};

struct Seat {
    std::optional<SessionId> session;
    PacketReader received{packet_limit};
    bool is_reading = true;
};

/// Four clients of one broker, which must survive whatever they do and send them only well-formed packets.
class Stage {
public:
    /// A step's two low bits choose the client, and the next two what it does.
    void play(unsigned step, std::string_view bytes) {
        Seat& seat = seats_[step & 3];
        if (!seat.session) {
            seat.session = broker_.open(now_);
        }
        if (seat.session) {
            act(seat, step >> 2 & 3, bytes);
        }
        while (const std::optional<SessionId> id = broker_.next_due()) {
            serve(*std::ranges::find(seats_, id, &Seat::session));
        }
    }

private:
    void act(Seat& seat, unsigned action, std::string_view bytes) {
        switch (action) {
        case 0:
            broker_.receive(*seat.session, bytes, now_);
            while (broker_.has_unread(*seat.session)) {
                broker_.read_on(*seat.session, now_);
            }
            return;
        case 1:
            return hang_up(seat);
        case 2:
            seat.is_reading = !seat.is_reading;
            return;
        default:
            now_ = broker_.expire(now_);
            if (broker_.has_work()) {
                broker_.work(now_);
            }
        }
    }

    void serve(Seat& seat) {
        if (seat.is_reading) {
            const std::string_view output = broker_.output(*seat.session);
            seat.received.append(output);
            broker_.sent(*seat.session, output.size());
            while (seat.received.unread() > 0) {
                if (!seat.received.next().value_or(std::nullopt)) {
                    std::abort();
                }
            }
        }
        if (broker_.has_ended(*seat.session)) {
            hang_up(seat);
        }
    }

    void hang_up(Seat& seat) { broker_.close(*std::exchange(seat, {}).session); }

    Broker broker_{settings};
    Instant now_;
    std::array<Seat, 4> seats_;
};

} // namespace
} // namespace tallowick::mqtt

/// The input is a series of steps: one byte for the step, one for a length, and that many bytes to send.
extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
    tallowick::mqtt::Stage stage;
    for (std::string_view script(data, size); script.size() >= 2;) {
        const std::string_view bytes = script.substr(2, static_cast<unsigned char>(script[1]));
        stage.play(static_cast<unsigned char>(script[0]), bytes);
        script.remove_prefix(2 + bytes.size());
    }
    return 0;
}
