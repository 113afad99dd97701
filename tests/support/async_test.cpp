#include "support/async_test.hpp"

#include <array>

namespace tallowick {

Async<> eventually(std::function<bool()> condition) {
    const Instant limit = Clock::now() + 30s;
    while (!condition()) {
        if (Clock::now() > limit) {
            throw Error("the awaited condition never held");
        }
        co_await sleep_for(2ms);
    }
}

Async<std::string> read_to_end(Stream& stream) {
    std::string received;
    std::array<char, 4096> buffer{};
    while (const std::size_t count = co_await stream.read_some(buffer)) {
        received.append(buffer.data(), count);
    }
    co_return received;
}

} // namespace tallowick
