#pragma once

#include <string_view>

namespace tallowick::mqtt {

/// UTF-8 without control characters, of at most 65,535 bytes: the rule for every text in a packet.
bool is_packet_text(std::string_view text);

/// Something to publish on: a text that is not empty and has no wildcard.
bool is_topic(std::string_view text);

/// Something to subscribe to: a topic in which any level may be "+", and the last one "#".
bool is_filter(std::string_view text);

bool has_wildcard(std::string_view filter);

/// Both must be valid. A filter that begins with a wildcard matches no topic that begins with "$".
bool matches(std::string_view filter, std::string_view topic);

} // namespace tallowick::mqtt
