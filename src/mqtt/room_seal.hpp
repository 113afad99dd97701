#pragma once

#include "platform/base/error.hpp"
#include "platform/mqtt/limits.hpp"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A key is 64 hexadecimal digits: a room's token or a job's key. The topic is authenticated along with the payload, so
// a payload opens only on the topic that it was sealed for.
namespace tallowick {

/// The largest job or result message. The rest of a packet is left to its header and its topic.
inline constexpr std::size_t max_message_size = mqtt::packet_limit - 257;

/// The 32 bytes of a key, for the caller to wipe.
Result<std::string> room_key_bytes(std::string_view key);

Result<std::string> room_seal(std::string_view key, std::string_view topic, std::string_view plaintext);
Result<std::string> room_open(std::string_view key, std::string_view topic, std::string_view payload);

/// What is published: `prefix` in clear, then the sealed plaintext. Fails beyond `max_message_size`.
Result<std::string> room_message(std::string_view key, std::string_view topic, std::string_view plaintext,
                                 std::string_view prefix = {});

/// The clock that stamps a job: whole seconds since 1970, and 0 before then.
std::uint64_t unix_now_secs();

} // namespace tallowick
