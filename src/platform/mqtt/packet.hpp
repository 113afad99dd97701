#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

// The packets of MQTT 3.1.1. Their texts and payloads are views: a packet owns none of its bytes.
namespace tallowick::mqtt {

enum class Qos : std::uint8_t { at_most_once, at_least_once, exactly_once };

/// Pairs a request with its acknowledgement. Never 0.
using PacketId = std::uint16_t;

enum class PacketType : std::uint8_t {
    connect = 1,
    connack,
    publish,
    puback,
    pubrec,
    pubrel,
    pubcomp,
    subscribe,
    suback,
    unsubscribe,
    unsuback,
    pingreq,
    pingresp,
    disconnect,
};

struct Publish {
    static constexpr PacketType type = PacketType::publish;
    std::string_view topic;
    std::string_view payload;
    Qos qos = Qos::at_most_once;
    /// 0 at QoS 0, where the packet carries none.
    PacketId id = 0;
    bool retain = false;
    bool duplicate = false;

    bool operator==(const Publish&) const = default;
};

struct Connect {
    static constexpr PacketType type = PacketType::connect;
    std::string_view client_id;
    /// In seconds; 0 for none.
    std::uint16_t keep_alive = 0;
    bool clean_session = true;
    /// What the broker publishes if the connection ends without a DISCONNECT.
    std::optional<Publish> will;
    std::optional<std::string_view> user;
    std::optional<std::string_view> password;

    bool operator==(const Connect&) const = default;
};

enum class ConnectCode : std::uint8_t {
    accepted,
    unsupported_version,
    identifier_rejected,
    server_unavailable,
    bad_credentials,
    not_authorized,
};

struct ConnAck {
    static constexpr PacketType type = PacketType::connack;
    ConnectCode code = ConnectCode::accepted;
    bool session_present = false;

    bool operator==(const ConnAck&) const = default;
};

struct Subscription {
    std::string_view filter;
    Qos qos = Qos::at_most_once;

    bool operator==(const Subscription&) const = default;
};

struct Subscribe {
    static constexpr PacketType type = PacketType::subscribe;
    PacketId id = 0;
    std::vector<Subscription> subscriptions;

    bool operator==(const Subscribe&) const = default;
};

struct SubAck {
    static constexpr PacketType type = PacketType::suback;
    PacketId id = 0;
    /// One entry for each subscription asked for; nothing for one that was refused.
    std::vector<std::optional<Qos>> granted;

    bool operator==(const SubAck&) const = default;
};

struct Unsubscribe {
    static constexpr PacketType type = PacketType::unsubscribe;
    PacketId id = 0;
    std::vector<std::string_view> filters;

    bool operator==(const Unsubscribe&) const = default;
};

/// A packet that holds only an identifier.
template <PacketType kind>
struct Ack {
    static constexpr PacketType type = kind;
    PacketId id = 0;

    bool operator==(const Ack&) const = default;
};

using PubAck = Ack<PacketType::puback>;
using PubRec = Ack<PacketType::pubrec>;
using PubRel = Ack<PacketType::pubrel>;
using PubComp = Ack<PacketType::pubcomp>;
using UnsubAck = Ack<PacketType::unsuback>;

/// A packet that holds nothing.
template <PacketType kind>
struct Signal {
    static constexpr PacketType type = kind;

    bool operator==(const Signal&) const = default;
};

using PingReq = Signal<PacketType::pingreq>;
using PingResp = Signal<PacketType::pingresp>;
using Disconnect = Signal<PacketType::disconnect>;

using Packet = std::variant<Connect, ConnAck, Publish, PubAck, PubRec, PubRel, PubComp, Subscribe, SubAck, Unsubscribe,
                            UnsubAck, PingReq, PingResp, Disconnect>;

} // namespace tallowick::mqtt
