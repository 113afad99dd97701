#pragma once

#include <span>
#include <string_view>

namespace tallowick {

/// A file built into the program by `tallowick_embed` in CMake.
struct EmbeddedFile {
    std::string_view name;
    std::string_view content;
};

} // namespace tallowick
