/*
 * Pins down the MQTT wire format with packets written out in hex, and the rules for topics and
 * filters with small tables. Packets are encoded and compared with their bytes, and the same bytes
 * go through a PacketReader, which yields nothing until a packet is whole and fails on a malformed
 * one. Further tests cover the length field at its boundaries, the refusals with their messages,
 * and the one text whose check can be turned off.
 */
#include "platform/base/hex.hpp"
#include "platform/mqtt/topic.hpp"
#include "support/async_test.hpp"
#include "support/mqtt_peer.hpp"

namespace tallowick::mqtt {
namespace {

using enum Qos;

// The spaces only group the digits by field. Digits that are not valid hex fail in unwrap.
std::string bytes_from(std::string spaced_hex) {
    std::erase(spaced_hex, ' ');
    return unwrap(from_hex(spaced_hex));
}

TEST(MqttCodec, WritesEveryPacketAndReadsItBackAByteAtATime) {
    const std::pair<Packet, const char*> cases[] = {
        {Connect{.client_id = "c", .keep_alive = 10}, "10 0d 0004 4d515454 04 02 000a 0001 63"},
        {Connect{.keep_alive = 300,
                 .clean_session = false,
                 .will = Publish{.topic = "w", .payload = "\xff", .qos = exactly_once, .retain = true},
                 .user = "u",
                 .password = "\xfe"},
         "10 18 0004 4d515454 04 f4 012c 0000 0001 77 0001 ff 0001 75 0001 fe"},
        {ConnAck{ConnectCode::not_authorized}, "20 02 00 05"},
        {ConnAck{.session_present = true}, "20 02 01 00"},
        {Publish{"a/b", ""}, "30 05 0003 612f62"},
        {Publish{"a", "hi", at_least_once, 0x1234, true, true}, "3b 07 0001 61 1234 6869"},
        {PubAck{1}, "40 02 0001"},
        {PubRec{2}, "50 02 0002"},
        {PubRel{3}, "62 02 0003"},
        {PubComp{65535}, "70 02 ffff"},
        {Subscribe{7, {{"+", at_most_once}, {"a/#", exactly_once}}}, "82 0c 0007 0001 2b 00 0003 612f23 02"},
        {SubAck{7, {at_least_once, std::nullopt}}, "90 04 0007 01 80"},
        {Unsubscribe{8, {"a", "#"}}, "a2 08 0008 0001 61 0001 23"},
        {UnsubAck{8}, "b0 02 0008"},
        {PingReq{}, "c0 00"},
        {PingResp{}, "d0 00"},
        {Disconnect{}, "e0 00"},
    };
    // One reader serves all cases in turn, so a byte left over from one packet would spoil the
    // next.
    PacketReader reader(100);
    for (const auto& [packet, hex] : cases) {
        SCOPED_TRACE(hex);
        const std::string bytes = bytes_from(hex);
        EXPECT_EQ(to_hex(bytes_of({packet})), to_hex(bytes));
        EXPECT_EQ(encoded_size(packet), bytes.size());
        for (const char byte : bytes) {
            // Asked before each byte, the reader must neither yield a packet nor fail: an
            // unfinished packet is not an error.
            EXPECT_FALSE(unwrap(reader.next()));
            reader.append({&byte, 1});
        }
        // The packet is whole with its last byte, without waiting for the start of another.
        EXPECT_EQ(unwrap(reader.next()), packet);
    }
}

TEST(MqttCodec, LengthsTakeAnotherByteAtEachStep) {
    // Each length byte carries seven bits, the lowest first, and its top bit says that another
    // follows. So 127 fits in one byte, 128 becomes 80 01, and 16,384, which is 2 to the 14th,
    // needs a third.
    const std::pair<std::size_t, const char*> cases[] = {
        {127, "307f"},        {128, "308001"},         {16'383, "30ff7f"},
        {16'384, "30808001"}, {2'097'151, "30ffff7f"}, {2'097'152, "3080808001"},
    };
    for (const auto& [body_size, header] : cases) {
        // The topic "t" takes 3 bytes of the body, two for its length and one for itself. At QoS 0
        // there is no identifier, so the payload is all the rest.
        const std::string payload(body_size - 3, 'x');
        const std::string bytes = bytes_of({Publish{"t", payload}});
        EXPECT_EQ(to_hex(bytes.substr(0, bytes.size() - body_size)), header);
        // The largest body is exactly packet_limit, and the reader takes it although the header
        // comes on top: its limit counts the body alone. A body one byte longer is among the
        // refusals below.
        PacketReader reader(packet_limit);
        reader.append(bytes);
        // Compared inside EXPECT_TRUE, so that a failure does not print megabytes of payload.
        EXPECT_TRUE(unwrap(reader.next()) == Packet(Publish{"t", payload})) << body_size;
    }
}

TEST(MqttCodec, RefusesWhatIsMalformed) {
    // Each case names a part of the expected message, so a packet refused for another reason fails
    // the test too. The lengths that are too large or never end come without a body: they have to
    // be refused from the header alone, not waited for.
    const std::pair<const char*, const char*> cases[] = {
        {"00 00", "unknown type"},
        {"f0 00", "unknown type"},
        {"30 81808001", "of 2097153 bytes is too large"},
        {"30 80808080", "invalid length"},
        {"c1 00", "invalid flags"},
        {"60 02 0001", "invalid flags"},
        {"c0 01 00", "bytes after its end"},
        {"40 01 00", "cut short"},
        {"40 02 0000", "identifier 0"},
        {"32 05 0001 61 0000", "identifier 0"},
        {"36 05 0001 61 0001", "invalid QoS"},
        {"38 03 0001 61", "invalid flags"},
        {"30 03 0005 61", "cut short"},
        {"30 02 0000", "invalid topic"},
        {"30 03 0001 23", "invalid topic"},
        {"30 03 0001 00", "invalid topic"},
        {"30 05 0003 eda080", "invalid topic"},
        {"82 02 0001", "cut short"},
        {"82 06 0001 0001 61 03", "invalid QoS"},
        {"82 07 0001 0002 612b 00", "invalid filter"},
        {"a2 02 0001", "cut short"},
        {"90 03 0001 03", "invalid QoS"},
        {"20 02 00 06", "unknown return code"},
        {"10 0c 0004 48545450 04 02 0000 0000", "unknown protocol"},
        {"10 0c 0004 4d515454 04 03 0000 0000", "invalid flags"},
        {"10 0c 0004 4d515454 04 22 0000 0000", "invalid flags"},
        {"10 0e 0004 4d515454 04 42 0000 0000 0000", "invalid flags"},
        {"10 0d 0004 4d515454 04 02 0000 0001 ff", "invalid text"},
        {"10 0d 0004 4d515454 05 02 0000 00 0000", "unsupported MQTT version"},
        {"10 0e 0006 4d5149736470 03 02 0000 0000", "unsupported MQTT version"},
    };
    for (const auto& [hex, fault] : cases) {
        // A new reader for each case keeps the bytes of a refused packet out of the next one.
        PacketReader reader(packet_limit);
        reader.append(bytes_from(hex));
        EXPECT_THAT(message_of(reader.next()), testing::HasSubstr(fault)) << hex;
    }
}

// Where the identifier is replaced anyway, it may hold anything; every other text is checked as before.
TEST(MqttCodec, ReadsAnyClientIdentifierOnlyWhereItIsReplaced) {
    // The identifier read, or the failure.
    const auto read = [](ClientIds client_ids, const Connect& connect) -> std::string {
        PacketReader reader(packet_limit, client_ids);
        reader.append(bytes_of({connect}));
        const auto packet = reader.next();
        return packet ? std::string(std::get<Connect>(packet->value()).client_id) : packet.error().message();
    };
    // The first four are control characters, the fourth encoded in two bytes, and the last is not
    // UTF-8 at all.
    for (const std::string id : {"\x01", "\t", "\x7f", "\xc2\x85", "\xff"}) {
        EXPECT_THAT(read(ClientIds::checked, {.client_id = id}), testing::HasSubstr("invalid text"));
        EXPECT_EQ(read(ClientIds::replaced, {.client_id = id}), id);
        // The same text as a user name is still refused, so the exemption covers the identifier
        // alone.
        EXPECT_THAT(read(ClientIds::replaced, {.user = id}), testing::HasSubstr("invalid text"));
    }
}

TEST(MqttTopic, WildcardsStandForWholeLevels) {
    // A level may be empty, as in "/" and "a//b", but a wildcard must fill its level, and "#" must
    // be the last one.
    for (const char* filter : {"#", "+", "/", "a/+/#", "+/+", "a//b"}) {
        EXPECT_TRUE(is_filter(filter)) << filter;
    }
    for (const char* filter : {"", "a#", "#/", "#/a", "a/+b", "++"}) {
        EXPECT_FALSE(is_filter(filter)) << filter;
    }
    // A filter, a topic and whether they match. "a/#" also takes its parent "a", while "a/+" needs
    // a second level, which "a/" has, though empty. A wildcard in the first level does not match a
    // topic that starts with "$"; in later levels "$" is an ordinary character.
    const std::tuple<const char*, const char*, bool> cases[] = {
        {"a/b", "a/b", true},   {"a/b", "a/B", false},    {"a", "a/", false},         {"a/", "a", false},
        {"a/#", "a", true},     {"a/#", "a/b/c", true},   {"a/#", "ab", false},       {"a/+", "a", false},
        {"a/+", "a/", true},    {"+", "/a", false},       {"+/+", "/a", true},        {"a/+/c", "a/b/d", false},
        {"#", "$SYS/a", false}, {"+/a", "$SYS/a", false}, {"$SYS/#", "$SYS/a", true}, {"a/+", "a/$b", true},
    };
    for (const auto& [filter, topic, expected] : cases) {
        EXPECT_EQ(matches(filter, topic), expected) << filter << " on " << topic;
    }
}

} // namespace
} // namespace tallowick::mqtt
