#include "platform/mqtt/encode.hpp"
#include "platform/mqtt/limits.hpp"
#include "platform/mqtt/packet_reader.hpp"

#include <cstdlib>

using namespace tallowick::mqtt;

/// Whatever is read as a packet must be written as bytes that read as the same packet.
extern "C" int LLVMFuzzerTestOneInput(const char* data, std::size_t size) {
    PacketReader reader(packet_limit);
    reader.append({data, size});
    while (const std::optional<Packet> packet = reader.next().value_or(std::nullopt)) {
        std::string bytes;
        encode(*packet, bytes);
        PacketReader again(packet_limit);
        again.append(bytes);
        if (bytes.size() != encoded_size(*packet) || again.next().value_or(std::nullopt) != packet ||
            again.unread() != 0) {
            std::abort();
        }
    }
    return 0;
}
