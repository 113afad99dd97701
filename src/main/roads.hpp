#pragma once

#include "main/cli.hpp"
#include "platform/runtime/async.hpp"

// What each subcommand does, from an accepted command line to its end.
namespace tallowick {

Async<> follow_road(const Cli& cli, const Cli::Isolate& isolate);
Async<> follow_road(const Cli& cli, const Cli::Bridge& bridge);
Async<> follow_road(const Cli& cli, const Cli::Hub& hub);
Async<> follow_road(const Cli& cli, const Cli::Peer& peer);
Async<> follow_road(const Cli& cli, const Cli::Node& node);
Async<> follow_road(const Cli& cli, const Cli::List& list);
Async<> follow_road(const Cli& cli, const Cli::Run& run);
Async<> follow_road(const Cli& cli, const Cli::Demo& demo);

} // namespace tallowick
