#include "main/roads.hpp"

namespace tallowick {

Async<> follow_road(const Cli&, const Cli::Node&) {
    throw Error("Not built yet");
    co_return;
}

} // namespace tallowick
