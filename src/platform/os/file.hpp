#pragma once

#include "platform/base/error.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// These calls wait for the disk: from a task, make them through `run_blocking`.
namespace tallowick {

/// Owns a file descriptor.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int number) : number_(number) {}
    Descriptor(Descriptor&& other) noexcept : number_(std::exchange(other.number_, -1)) {}
    Descriptor& operator=(Descriptor other) noexcept {
        std::swap(number_, other.number_);
        return *this;
    }
    ~Descriptor();

    int get() const { return number_; }
    explicit operator bool() const { return number_ >= 0; }

private:
    int number_ = -1;
};

struct RegularFile {
    Descriptor descriptor;
    std::uint64_t size = 0;
};

/// Opens a file for reading. Folders, pipes and devices are refused.
Result<RegularFile> open_regular_file(const std::string& path);

/// Reads what is there, at most the buffer's size; 0 at the end.
Result<std::size_t> read_some(int descriptor, std::span<char> buffer);
Result<> write_all(int descriptor, std::string_view bytes);

Result<std::string> read_file(const std::string& path);

} // namespace tallowick
