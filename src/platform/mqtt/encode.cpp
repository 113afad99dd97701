/*
 * Writes packets as bytes, or merely counts them, through one set of `write_body` overloads. The
 * fixed header states the body's length ahead of the body, so `write_fixed_header` first runs
 * `write_body` into a `Fields` without a string and takes its size. The counting and the writing
 * pass must therefore produce the same fields. Values are not validated here.
 */
#include "platform/mqtt/encode.hpp"

#include "platform/mqtt/wire.hpp"

#include <utility>

namespace tallowick::mqtt {
namespace {

/// Counts the bytes of the fields that it is given, and appends them to a string if it has one.
class Fields {
public:
    explicit Fields(std::string* out = nullptr) : out_(out) {}

    std::size_t size() const { return size_; }

    // The cast keeps the low eight bits. `number` and `length` rely on that and pass wider values
    // unmasked.
    void byte(unsigned value) {
        ++size_;
        if (out_) {
            out_->push_back(static_cast<char>(value));
        }
    }

    void number(std::uint16_t value) {
        byte(value >> 8);
        byte(value);
    }

    void bytes(std::string_view value) {
        size_ += value.size();
        if (out_) {
            out_->append(value);
        }
    }

    void prefixed(std::string_view value) {
        // The prefix can state at most 65,535 bytes, so a longer text must not get this far.
        number(static_cast<std::uint16_t>(value.size()));
        bytes(value);
    }

    // Seven bits at a time, the lowest first, with the top bit set while more follow. 321 becomes
    // 0xC1 (65 with the top bit) and then 0x02, as 321 = 65 + 2 * 128.
    void length(std::size_t value) {
        for (; value >= wire::length_continues; value >>= wire::length_bits) {
            byte(value | wire::length_continues);
        }
        byte(value);
    }

private:
    std::string* out_;
    std::size_t size_ = 0;
};

unsigned connect_flags(const Connect& connect) {
    unsigned flags = (connect.clean_session ? wire::connect_clean_session : 0) |
                     (connect.user ? wire::connect_user : 0) | (connect.password ? wire::connect_password : 0);
    if (const auto& will = connect.will) {
        flags |= wire::connect_will | std::to_underlying(will->qos) << wire::connect_will_qos_shift |
                 (will->retain ? wire::connect_will_retain : 0);
    }
    return flags;
}

void write_body(Fields& fields, const Connect& connect) {
    fields.prefixed(wire::protocol_name);
    fields.byte(wire::protocol_level);
    fields.byte(connect_flags(connect));
    fields.number(connect.keep_alive);
    fields.prefixed(connect.client_id);
    if (connect.will) {
        fields.prefixed(connect.will->topic);
        fields.prefixed(connect.will->payload);
    }
    // The user goes before the password, the order in which `read_connect` takes them. One that is
    // present but empty still writes its two length bytes, because its flag is set.
    for (const auto& credential : {connect.user, connect.password}) {
        if (credential) {
            fields.prefixed(*credential);
        }
    }
}

void write_body(Fields& fields, const ConnAck& ack) {
    fields.byte(ack.session_present);
    fields.byte(std::to_underlying(ack.code));
}

void write_body(Fields& fields, const Publish& publish) {
    fields.prefixed(publish.topic);
    if (publish.qos != Qos::at_most_once) {
        fields.number(publish.id);
    }
    fields.bytes(publish.payload);
}

void write_body(Fields& fields, const Subscribe& subscribe) {
    fields.number(subscribe.id);
    for (const auto& [filter, qos] : subscribe.subscriptions) {
        fields.prefixed(filter);
        fields.byte(std::to_underlying(qos));
    }
}

void write_body(Fields& fields, const SubAck& ack) {
    fields.number(ack.id);
    for (const std::optional<Qos> qos : ack.granted) {
        fields.byte(qos ? std::to_underlying(*qos) : wire::subscription_refused);
    }
}

void write_body(Fields& fields, const Unsubscribe& unsubscribe) {
    fields.number(unsubscribe.id);
    for (const std::string_view filter : unsubscribe.filters) {
        fields.prefixed(filter);
    }
}

template <PacketType type>
void write_body(Fields& fields, const Ack<type>& ack) {
    fields.number(ack.id);
}

// The body stays empty, so such a packet is two bytes long: PINGREQ is 0xC0 0x00.
template <PacketType type>
void write_body(Fields&, const Signal<type>&) {}

unsigned header_flags(const Publish& publish) {
    return (publish.duplicate ? wire::publish_duplicate : 0) |
           std::to_underlying(publish.qos) << wire::publish_qos_shift | (publish.retain ? wire::publish_retain : 0);
}

unsigned header_flags(const auto& packet) {
    return wire::fixed_flags(packet.type);
}

void write_fixed_header(Fields& fields, const auto& packet) {
    Fields body;
    write_body(body, packet);
    // A retained PUBLISH at QoS 1 begins with 0x33: type 3 in the upper half, 1 << 1 for the QoS,
    // and 1 for retain.
    fields.byte(std::to_underlying(packet.type) << wire::type_shift | header_flags(packet));
    fields.length(body.size());
}

// `fields` is a copy, but it points to the same string, so bytes still reach the caller's output
// while the count is returned.
std::size_t write_packet(Fields fields, const Packet& any) {
    std::visit(
        [&](const auto& packet) {
            write_fixed_header(fields, packet);
            write_body(fields, packet);
        },
        any);
    return fields.size();
}

} // namespace

void encode(const Packet& packet, std::string& out) {
    write_packet(Fields(&out), packet);
}

void encode_head(const Publish& publish, std::string& out) {
    Fields fields(&out);
    // The header is made from the whole packet, before the payload is blanked, so that its length
    // covers the payload still to come. Topic "a/b" at QoS 0 with a 10-byte payload states 15,
    // though only 2 + 5 bytes are appended here.
    write_fixed_header(fields, publish);
    Publish head = publish;
    head.payload = {};
    write_body(fields, head);
}

std::size_t encoded_size(const Packet& packet) {
    return write_packet(Fields(), packet);
}

} // namespace tallowick::mqtt
