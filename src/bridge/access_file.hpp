#pragma once

#include "platform/base/error.hpp"

#include <cstdint>
#include <string>

// The file through which a console tells the bridge where it listens: "tallowick-v1 PORT SECRET".
// These calls wait for the disk.
namespace tallowick {

struct BridgeAccess {
    std::uint16_t port = 0;
    std::string secret;
};

/// Only its owner can read the file. An existing file is replaced only if it is an access file.
Result<> write_bridge_file(const std::string& path, const BridgeAccess& access);

Result<BridgeAccess> read_bridge_file(const std::string& path);

} // namespace tallowick
