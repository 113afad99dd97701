#pragma once

#include "main/command.hpp"

namespace tallowick {

/// Every subcommand and option of the program.
Command cli_command();

} // namespace tallowick
