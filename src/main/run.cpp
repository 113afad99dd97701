#include "main/roads.hpp"

namespace tallowick {

Async<> follow_road(const Cli&, const Cli::Run&) {
    throw Error("Not built yet");
    co_return;
}

} // namespace tallowick
