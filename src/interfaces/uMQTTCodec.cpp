/*
 * Turns MQTT packets into bytes and bytes back into packets, keeping no state between calls. The
 * Append functions add one packet to the end of a caller's buffer, working out the length field
 * before the bytes it counts. On the way in, CutPacket finds the packet at the front of the data,
 * FromBroker judges it whole, and ReadPublish splits a message into topic, id and payload. What
 * they hand out are views into the caller's data, so that buffer must stay unchanged while they
 * are used.
 */
#include "uMQTTCodec.h"

namespace skopra::mqtt {

namespace {

// Seven bits a byte, lowest group first, with the top bit set while more follow: 200 gives 0xC8
// (72 plus the top bit), then 0x01. The do loop makes length 0 still write its one byte.
void AppendLength(std::string& out, std::size_t length) {
    do {
        auto byte = static_cast<char>(length % 128);
        length /= 128;
        if (length > 0)
            byte = static_cast<char>(byte | 0x80);
        out.push_back(byte);
    } while (length > 0);
}

void AppendU16(std::string& out, std::size_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

// Texts are cut at 65535 bytes, the most a length field holds; callers check before.
void AppendText(std::string& out, std::string_view text) {
    text = text.substr(0, 0xFFFF);
    AppendU16(out, text.size());
    out.append(text);
}

// The caller makes sure that at + 1 is inside s. Without the casts a byte from 0x80 up could be
// sign-extended and spoil the high byte.
std::uint16_t ReadU16(std::string_view s, std::size_t at) {
    return static_cast<std::uint16_t>((static_cast<unsigned char>(s[at]) << 8) | static_cast<unsigned char>(s[at + 1]));
}

bool ValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const auto* end = p + s.size();
    while (p < end) {
        const unsigned c = *p++;
        if (c == 0)
            return false;
        if (c < 0x80)
            continue;
        int more;
        // min is the smallest code that needs this many bytes, so an overlong form is refused: C0
        // AF gives 0x2F, below 0x80.
        unsigned min, code;
        if ((c & 0xE0) == 0xC0) {
            more = 1, min = 0x80, code = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            more = 2, min = 0x800, code = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            more = 3, min = 0x10000, code = c & 0x07;
        } else {
            return false;
        }
        // Checked before the loop, which reads that many bytes without looking at end.
        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i, ++p) {
            if ((*p & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (*p & 0x3F);
        }
        // The upper bound catches lead bytes such as F5, and the last range is the surrogates,
        // which UTF-8 may not carry: ED A0 80 gives 0xD800.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
    }
    return true;
}

bool ValidName(std::string_view s) { return !s.empty() && s.size() <= 0xFFFF && ValidUtf8(s); }

} // namespace

void AppendConnect(std::string& out, const TConnectData& data) {
    // Built apart, because the length in front of it is known only once all fields are written.
    std::string body;
    AppendText(body, "MQTT");
    body.push_back(4); // protocol level 3.1.1
    std::uint8_t flags = 0x02; // clean session: nothing is kept for us between connections
    if (!data.User.empty())
        flags |= 0x80;
    // A password goes out only together with a user, as 3.1.1 demands.
    if (!data.User.empty() && data.WithPassword)
        flags |= 0x40;
    body.push_back(static_cast<char>(flags));
    AppendU16(body, static_cast<std::size_t>(data.KeepAlive) & 0xFFFF);
    AppendText(body, data.ClientId);
    // The texts must follow in this order, and each just when its flag is set, since the broker
    // finds them by the flags alone.
    if (flags & 0x80)
        AppendText(body, data.User);
    if (flags & 0x40)
        AppendText(body, data.Password);
    out.push_back(static_cast<char>(kConnect << 4));
    AppendLength(out, body.size());
    out += body;
}

void AppendSubscribe(std::string& out, std::uint16_t id, std::string_view filter, int qos) {
    // Cut here as well as in AppendText, so that the length written below counts the bytes that
    // really follow.
    filter = filter.substr(0, 0xFFFF);
    out.push_back(static_cast<char>(kSubscribe << 4 | 0x02));
    // Id, text length, filter and QoS byte: "a/b" gives 2 + 2 + 3 + 1 = 8.
    AppendLength(out, 2 + 2 + filter.size() + 1);
    AppendU16(out, id);
    AppendText(out, filter);
    out.push_back(static_cast<char>(qos));
}

void AppendPublish(std::string& out, std::string_view topic, std::string_view payload, int qos,
                   std::uint16_t id) {
    topic = topic.substr(0, 0xFFFF);
    out.push_back(static_cast<char>(kPublish << 4 | (qos > 0 ? 0x02 : 0)));
    // The payload has no length of its own and runs to the end of the packet. Topic "a/b" with 5
    // bytes of payload gives 10 at QoS 0 and 12 with an id.
    AppendLength(out, 2 + topic.size() + (qos > 0 ? 2 : 0) + payload.size());
    AppendText(out, topic);
    if (qos > 0)
        AppendU16(out, id);
    out.append(payload);
}

void AppendPubAck(std::string& out, std::uint16_t id) {
    out.push_back(static_cast<char>(kPubAck << 4));
    out.push_back(2);
    AppendU16(out, id);
}

void AppendPingReq(std::string& out) {
    out.push_back(static_cast<char>(kPingReq << 4));
    out.push_back(0);
}

void AppendDisconnect(std::string& out) {
    out.push_back(static_cast<char>(kDisconnect << 4));
    out.push_back(0);
}

// Writes packet and used only when it returns Packet. For 0x30 0xC8 0x01 the length is 72 + (1 <<
// 7) = 200, i stops at 2 and total is 203.
TCut CutPacket(const char* data, std::size_t size, TPacket& packet, std::size_t& used) {
    std::size_t length = 0;
    std::size_t i = 1;
    for (int shift = 0;; shift += 7, ++i) {
        // Asked before the size, so a fourth length byte that announces a fifth is Broken at once
        // instead of waiting for more data.
        if (i > 4)
            return TCut::Broken;
        // This also covers empty data, so data[0] below is read only when it exists.
        if (i >= size)
            return TCut::NeedMore;
        const auto byte = static_cast<unsigned char>(data[i]);
        length |= static_cast<std::size_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80))
            break;
    }
    // Refused as soon as the length is known, so a caller does not gather a huge packet first.
    // Exactly MaxPacket still passes.
    if (length > MaxPacket)
        return TCut::Broken;
    const std::size_t total = i + 1 + length;
    if (size < total)
        return TCut::NeedMore;
    const auto first = static_cast<unsigned char>(data[0]);
    packet.Type = static_cast<std::uint8_t>(first >> 4);
    packet.Flags = static_cast<std::uint8_t>(first & 0x0F);
    packet.Body = std::string_view(data + i + 1, length);
    used = total;
    return TCut::Packet;
}

bool ReadPublish(const TPacket& packet, TPublish& publish) {
    const std::string_view body = packet.Body;
    publish.QoS = (packet.Flags >> 1) & 0x03;
    if (publish.QoS == 3 || body.size() < 2)
        return false;
    const std::size_t topicSize = ReadU16(body, 0);
    std::size_t at = 2 + topicSize;
    // The id must fit behind the topic: for "a/b" at QoS 1 at is 5, so 7 bytes are needed. The
    // payload may be empty.
    if (body.size() < at + (publish.QoS > 0 ? 2 : 0))
        return false;
    publish.Topic = body.substr(2, topicSize);
    publish.Id = 0;
    if (publish.QoS > 0) {
        publish.Id = ReadU16(body, at);
        at += 2;
    }
    publish.Payload = body.substr(at);
    return true;
}

bool BrokerHeader(std::uint8_t first) {
    const int flags = first & 0x0F;
    switch (first >> 4) {
    // 0x32 (QoS 1) passes; 0x34 (QoS 2) and 0x38 (a repeat at QoS 0) do not.
    case kPublish:
        // QoS 0 or 1 (never above the subscription's); a QoS 0 message is never a repeat.
        return (flags & 0x04) == 0 && ((flags & 0x02) != 0 || (flags & 0x08) == 0);
    case kConnAck:
    case kPubAck:
    case kSubAck:
    case kPingResp:
        return flags == 0;
    default:
        return false;
    }
}

bool FromBroker(const TPacket& packet) {
    if (!BrokerHeader(static_cast<std::uint8_t>(packet.Type << 4 | packet.Flags)))
        return false;
    const std::string_view b = packet.Body;
    switch (packet.Type) {
    case kConnAck:
        // Only the lowest bit of the first byte, session present, may be set. Callers can read
        // both bytes without checking the size again.
        return b.size() == 2 && (static_cast<unsigned char>(b[0]) & 0xFE) == 0 && static_cast<unsigned char>(b[1]) <= 5;
    case kPubAck:
        return b.size() == 2;
    case kSubAck: {
        // A body of the wrong size becomes 0xFF, which fails both tests below. 0x80 is the
        // broker's refusal of the filter and still a valid packet.
        const auto code = b.size() == 3 ? static_cast<unsigned char>(b[2]) : 0xFF;
        return code <= 2 || code == 0x80;
    }
    case kPingResp:
        return b.empty();
    // Only kPublish gets here, as BrokerHeader has turned away the types not listed above.
    default: {
        TPublish publish;
        return ReadPublish(packet, publish);
    }
    }
}

bool ValidFilter(std::string_view filter) {
    if (!ValidName(filter))
        return false;
    // Going byte by byte is enough: in valid UTF-8 the bytes of '/', '+' and '#' do not occur
    // inside a longer character.
    for (std::size_t i = 0; i < filter.size(); ++i) {
        const bool levelStart = i == 0 || filter[i - 1] == '/';
        const bool levelEnd = i + 1 == filter.size() || filter[i + 1] == '/';
        // "a/+/b" passes; in "a+/b" the '+' does not start its level.
        if (filter[i] == '+' && !(levelStart && levelEnd))
            return false;
        // "a/#" passes, "a/#/b" does not.
        if (filter[i] == '#' && !(levelStart && i + 1 == filter.size()))
            return false;
    }
    return true;
}

bool ValidTopic(std::string_view topic) {
    return ValidName(topic) && topic.find_first_of("+#") == std::string_view::npos;
}

// For refusals only: code 0, the broker's consent, would get the default text. The texts are
// constants and need no freeing.
const char* ConnAckText(int code) {
    switch (code) {
    case 1:
        return "Connection Refused: unacceptable protocol version.";
    case 2:
        return "Connection Refused: identifier rejected.";
    case 3:
        return "Connection Refused: broker unavailable.";
    case 4:
        return "Connection Refused: bad user name or password.";
    case 5:
        return "Connection Refused: not authorised.";
    default:
        return "Connection Refused: unknown reason.";
    }
}

} // namespace skopra::mqtt
