#pragma once

#include <cstddef>
#include <string>

// Every value here comes from the operating system's secure generator.
namespace tallowick {

std::string random_bytes(std::size_t count);

/// 32 lower-case hexadecimal digits: an instance, a ticket, a console token.
std::string random_hex128();

/// 64 lower-case hexadecimal digits: a sealing key, a session token, an invitation code.
std::string random_hex256();

} // namespace tallowick
