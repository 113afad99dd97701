#include "main/roads.hpp"

namespace tallowick {

Async<> follow_road(const Cli&, const Cli::Isolate&) {
    throw Error("Container mode unavailable");
    co_return;
}

} // namespace tallowick
