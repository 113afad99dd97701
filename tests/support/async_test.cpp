#include "support/async_test.hpp"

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

} // namespace tallowick
