#pragma once

#include <string>

namespace tallowick {

/// Hands the address to the user's browser, without a shell and without waiting. The program that is started inherits
/// no descriptor. A failure is ignored: the user can always open the address by hand.
void open_in_browser(std::string address);

} // namespace tallowick
