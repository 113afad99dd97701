// Sends jobs to the demo workers of the model "demo" in the first room of a static hub, which must be open.
// Usage: job_load HOST:PORT JOBS AT_ONCE
// Prints {"jobs": N, "median_ms": N, "p99_ms": N}. A job that fails or gets another's answer fails the run.

#include "coordinator/dispatch.hpp"
#include "mqtt/join.hpp"
#include "platform/base/number.hpp"
#include "platform/os/output.hpp"
#include "platform/runtime/runtime.hpp"
#include "platform/runtime/task_group.hpp"
#include "room/listing.hpp"

#include <algorithm>

namespace tallowick {
namespace {

Async<Duration> time_job(DispatchTarget target, std::size_t number) {
    const std::string prompt = fmt::format("job {}", number);
    const Instant start = Clock::now();
    const Answer answer = co_await dispatch_prompt(prompt, target, {.index = number});
    if (answer.failed || answer.text != "DEMO " + prompt) {
        throw Error(fmt::format("{} was answered: {}", prompt, answer.text));
    }
    co_return Clock::now() - start;
}

Async<> measure(std::string directory, std::size_t jobs, std::size_t at_once) {
    if (jobs == 0 || at_once == 0) {
        throw Error("JOBS and AT_ONCE start at 1");
    }
    const RoomConnection hub = directory_tls_client(std::move(directory));
    const std::uint16_t room_id = (co_await fetch_rooms(hub)).at(0).id;
    const DispatchTarget target{.room = co_await join_room(hub, room_id, {}), .model = "demo"};

    TaskGroup<Duration> running;
    std::vector<std::chrono::duration<double, std::milli>> times;
    for (std::size_t started = 0; times.size() < jobs;) {
        if (started < jobs && started - times.size() < at_once) {
            running.spawn(time_job(target, started++));
        } else if (const std::optional<Duration> time = co_await running.next()) {
            times.emplace_back(*time);
        }
    }
    std::ranges::sort(times);
    unwrap(print_line(fmt::format(R"({{"jobs": {}, "median_ms": {:.2f}, "p99_ms": {:.2f}}})", jobs,
                                  times[jobs / 2].count(), times[jobs * 99 / 100].count())));
}

} // namespace
} // namespace tallowick

int main(int argc, char** argv) {
    using namespace tallowick;
    try {
        if (argc != 4) {
            throw Error("usage: job_load HOST:PORT JOBS AT_ONCE");
        }
        const auto count = [](const char* text) { return unwrap(parse_unsigned<std::size_t>(text)); };
        Runtime().block_on(measure(argv[1], count(argv[2]), count(argv[3])));
        return 0;
    } catch (const Error& error) {
        print_diagnostic(error_report(error));
        return 1;
    }
}
