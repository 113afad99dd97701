/*
 * Turns a packet's first byte and body into a typed `Packet` whose texts view that body. `decode`
 * first sets aside a CONNECT of another version, then `read_body` picks a reader by type, and the
 * reader draws its fields in wire order from one shared `Fields`. Readers do not stop at a fault:
 * the first one sticks in `Fields`, and `decode` checks for it once at the end. Until then a
 * reader may hold blank or out-of-range values, so it must not act on them.
 */
#include "platform/mqtt/decode.hpp"

#include "platform/mqtt/topic.hpp"
#include "platform/mqtt/wire.hpp"

#include <utility>

namespace tallowick::mqtt {
namespace {

/// Takes fields off the front of a packet's body. It remembers the first fault and yields blanks from then on, so that
/// a packet is read straight through and judged once.
class Fields {
public:
    explicit Fields(std::string_view body) : rest_(body) {}

    bool empty() const { return rest_.empty(); }
    const char* fault() const { return fault_; }

    // Emptying `rest_` makes later reads come out blank and ends the loops that run until
    // `empty()`. Later faults, which may merely follow from the first, do not replace it.
    void require(bool condition, const char* fault) {
        if (!condition && !fault_) {
            fault_ = fault;
            rest_ = {};
        }
    }

    // If `count` is too large, `require` has already emptied `rest_`, so asking for 5 bytes of 3
    // gives none rather than 3.
    std::string_view bytes(std::size_t count) {
        require(count <= rest_.size(), "cut short");
        const std::string_view taken = rest_.substr(0, count);
        rest_.remove_prefix(taken.size());
        return taken;
    }

    std::string_view rest() { return bytes(rest_.size()); }

    unsigned byte() {
        const std::string_view taken = bytes(1);
        return taken.empty() ? 0 : static_cast<unsigned char>(taken.front());
    }

    // The high byte is read in its own statement because the operands of `|` have no fixed order
    // of evaluation. The bytes 0x01 0x2C give 1 << 8 | 44 = 300.
    std::uint16_t number() {
        const unsigned high = byte();
        return static_cast<std::uint16_t>(high << 8 | byte());
    }

    PacketId id() {
        const PacketId id = number();
        require(id != 0, "packet identifier 0");
        return id;
    }

    // Two bits can hold 3, which `Qos` does not name. The cast happens regardless, and the value
    // is dropped with the packet once `decode` sees the fault.
    Qos qos(unsigned value) {
        require(value <= std::to_underlying(Qos::exactly_once), "invalid QoS");
        return static_cast<Qos>(value);
    }

    std::string_view prefixed() { return bytes(number()); }
    std::string_view text() { return checked(is_packet_text, "invalid text"); }
    std::string_view topic() { return checked(is_topic, "invalid topic"); }
    std::string_view filter() { return checked(is_filter, "invalid filter"); }

private:
    std::string_view checked(bool (*is_valid)(std::string_view), const char* fault) {
        const std::string_view value = prefixed();
        require(is_valid(value), fault);
        return value;
    }

    std::string_view rest_;
    const char* fault_ = nullptr;
};

/// MQTT 3.1 went by another name; later versions differ in the level.
bool speaks_other_version(Fields connect) {
    // `connect` is a copy, so looking ahead here takes nothing from the caller's fields.
    const std::string_view name = connect.prefixed();
    const unsigned level = connect.byte();
    // "MQTT" at level 5 counts as another version. A name that is neither of these two, or a body
    // cut short here, does not, and is left for `read_connect` to refuse as malformed.
    return !connect.fault() && (name == "MQIsdp" || (name == wire::protocol_name && level != wire::protocol_level));
}

Connect read_connect(Fields& fields, ClientIds client_ids) {
    fields.require(fields.prefixed() == wire::protocol_name && fields.byte() == wire::protocol_level,
                   "unknown protocol");
    const unsigned flags = fields.byte();
    // Flags of 0x2C announce a retained will at QoS 1: 0x04 is the will, 0x2C >> 3 & 3 is 1, and
    // 0x20 is retain.
    const Qos will_qos = fields.qos(flags >> wire::connect_will_qos_shift & wire::qos_mask);
    const bool will_retain = flags & wire::connect_will_retain;
    fields.require(!(flags & wire::connect_reserved), "invalid flags");
    // Without a will, its QoS and retain bits must be zero. The next check likewise allows a
    // password only together with a user.
    fields.require(flags & wire::connect_will || (will_qos == Qos::at_most_once && !will_retain), "invalid flags");
    fields.require(flags & wire::connect_user || !(flags & wire::connect_password), "invalid flags");

    Connect connect{.keep_alive = fields.number(), .clean_session = (flags & wire::connect_clean_session) != 0};
    connect.client_id = client_ids == ClientIds::checked ? fields.text() : fields.prefixed();
    if (flags & wire::connect_will) {
        // Braced initializers run from left to right, so the topic is read before the payload, as
        // on the wire. The payload may be any bytes, hence `prefixed` and not `text`; the same
        // goes for the password.
        connect.will = {.topic = fields.topic(), .payload = fields.prefixed(), .qos = will_qos, .retain = will_retain};
    }
    if (flags & wire::connect_user) {
        connect.user = fields.text();
    }
    if (flags & wire::connect_password) {
        connect.password = fields.prefixed();
    }
    return connect;
}

ConnAck read_connack(Fields& fields) {
    const unsigned flags = fields.byte();
    const unsigned code = fields.byte();
    fields.require(flags <= 1, "invalid flags");
    fields.require(code <= std::to_underlying(ConnectCode::not_authorized), "unknown return code");
    return {.code = static_cast<ConnectCode>(code), .session_present = flags == 1};
}

Publish read_publish(Fields& fields, unsigned flags) {
    Publish publish{.qos = fields.qos(flags >> wire::publish_qos_shift & wire::qos_mask),
                    .retain = (flags & wire::publish_retain) != 0,
                    .duplicate = (flags & wire::publish_duplicate) != 0};
    fields.require(publish.qos != Qos::at_most_once || !publish.duplicate, "invalid flags");
    publish.topic = fields.topic();
    // At QoS 0 no identifier is on the wire, and reading one would eat the first two bytes of the
    // payload. The payload has no length of its own: it is whatever remains.
    publish.id = publish.qos == Qos::at_most_once ? 0 : fields.id();
    publish.payload = fields.rest();
    return publish;
}

Subscribe read_subscribe(Fields& fields) {
    Subscribe subscribe{.id = fields.id()};
    // The body runs before the test, so a packet with an identifier but no subscription fails as
    // "cut short". A fault empties the fields, which also ends the loop.
    do {
        // The whole byte goes to `qos`, so a bit set above the lowest two is refused as well.
        subscribe.subscriptions.push_back({fields.filter(), fields.qos(fields.byte())});
    } while (!fields.empty());
    return subscribe;
}

SubAck read_suback(Fields& fields) {
    SubAck ack{.id = fields.id()};
    do {
        const unsigned code = fields.byte();
        // Only 0x80 means refused. Other codes pass through `qos`, so 0x03 or 0x81 is a fault.
        ack.granted.push_back(code == wire::subscription_refused ? std::nullopt : std::optional(fields.qos(code)));
    } while (!fields.empty());
    return ack;
}

Unsubscribe read_unsubscribe(Fields& fields) {
    Unsubscribe unsubscribe{.id = fields.id()};
    do {
        unsubscribe.filters.push_back(fields.filter());
    } while (!fields.empty());
    return unsubscribe;
}

Packet read_body(Fields& fields, PacketType type, unsigned flags, ClientIds client_ids) {
    // PUBLISH is exempt because its four flags carry duplicate, QoS and retain, which
    // `read_publish` takes apart.
    fields.require(type == PacketType::publish || flags == wire::fixed_flags(type), "invalid flags");
    // clang-format off
    switch (type) {
    case PacketType::connect:     return read_connect(fields, client_ids);
    case PacketType::connack:     return read_connack(fields);
    case PacketType::publish:     return read_publish(fields, flags);
    case PacketType::puback:      return PubAck{fields.id()};
    case PacketType::pubrec:      return PubRec{fields.id()};
    case PacketType::pubrel:      return PubRel{fields.id()};
    case PacketType::pubcomp:     return PubComp{fields.id()};
    case PacketType::subscribe:   return read_subscribe(fields);
    case PacketType::suback:      return read_suback(fields);
    case PacketType::unsubscribe: return read_unsubscribe(fields);
    case PacketType::unsuback:    return UnsubAck{fields.id()};
    case PacketType::pingreq:     return PingReq{};
    case PacketType::pingresp:    return PingResp{};
    case PacketType::disconnect:  return Disconnect{};
    }
    // clang-format on
    fields.require(false, "unknown type");
    // Types 0 and 15 end up here. The blank packet only satisfies the return type, since the fault
    // makes `decode` refuse it.
    return {};
}

} // namespace

Result<Packet> decode(unsigned first_byte, std::string_view body, ClientIds client_ids) {
    const auto type = static_cast<PacketType>(first_byte >> wire::type_shift);
    Fields fields(body);
    // This must come before `read_body`, which would report another version as a malformed packet,
    // without the code that callers can tell it by.
    if (type == PacketType::connect && speaks_other_version(fields)) {
        return fail(Error("unsupported MQTT version").with_code(other_version));
    }
    Packet packet = read_body(fields, type, first_byte & wire::flags_mask, client_ids);
    fields.require(fields.empty(), "bytes after its end");
    if (fields.fault()) {
        return fail("malformed MQTT packet: {}", fields.fault());
    }
    return packet;
}

} // namespace tallowick::mqtt
