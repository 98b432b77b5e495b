#pragma once
// The few MQTT 3.1.1 packets a subscribing and publishing client needs, written and cut from a
// byte stream. The reader takes every packet that arrived with one read of the socket: a broker
// delivering thousands of small messages a second costs a system call per batch, not three per
// message as a client reading header, length and body apart does.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace skopra::mqtt {

enum TPacketType : std::uint8_t {
    kConnect = 1,
    kConnAck = 2,
    kPublish = 3,
    kPubAck = 4,
    kPubRec = 5,
    kPubRel = 6,
    kPubComp = 7,
    kSubscribe = 8,
    kSubAck = 9,
    kPingReq = 12,
    kPingResp = 13,
    kDisconnect = 14,
};

// The largest packet taken from a broker; a longer one ends the connection as a broken stream.
inline constexpr std::size_t MaxPacket = std::size_t(16) << 20;

struct TConnectData {
    std::string_view ClientId, User, Password;
    bool WithPassword = false;
    int KeepAlive = 60; // seconds
};

void AppendConnect(std::string& out, const TConnectData& data);
void AppendSubscribe(std::string& out, std::uint16_t id, std::string_view filter, int qos);
// id is written for QoS 1 only.
void AppendPublish(std::string& out, std::string_view topic, std::string_view payload, int qos,
                   std::uint16_t id);
void AppendPubAck(std::string& out, std::uint16_t id);
void AppendPingReq(std::string& out);
void AppendDisconnect(std::string& out);

// One packet: its type, the flags of its first byte and what follows the length.
struct TPacket {
    std::uint8_t Type = 0;
    std::uint8_t Flags = 0;
    std::string_view Body;
};

enum class TCut { Packet, NeedMore, Broken };

// Cuts the packet at the front of data; on Packet, used is its whole length. Broken: a length
// of more than four bytes or above MaxPacket.
TCut CutPacket(const char* data, std::size_t size, TPacket& packet, std::size_t& used);

struct TPublish {
    std::string_view Topic, Payload;
    int QoS = 0;
    std::uint16_t Id = 0; // QoS 1 and 2
};
// False for a body too short for its topic and id.
bool ReadPublish(const TPacket& packet, TPublish& publish);

// Topic filters and topic names as a broker takes them: not empty, at most 65535 bytes, valid
// UTF-8 without NUL; in filters '#' only as the last level and '+' only as a whole level; in
// names neither.
bool ValidFilter(std::string_view filter);
bool ValidTopic(std::string_view topic);

// A first byte a broker may send to this client, which subscribes at QoS 0 or 1 and publishes at
// QoS 0: CONNACK, PUBLISH at QoS 0 or 1, PUBACK, SUBACK or PINGRESP, each with its fixed flags.
// A device's text or any other stream on the broker's port fails this at its first byte.
bool BrokerHeader(std::uint8_t first);
// A whole packet a broker may send this client: a valid first byte and the body its type
// prescribes (a SUBACK answers one filter).
bool FromBroker(const TPacket& packet);

// The broker's text for a CONNACK return code.
const char* ConnAckText(int code);

} // namespace skopra::mqtt
