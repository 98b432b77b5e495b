// The MQTT packets the broker interface writes and cuts: lengths at every size step, packets
// that come in pieces, broken lengths, short publish bodies, and the topic rules.
#include "uMQTTCodec.h"

#include <gtest/gtest.h>

using namespace skopra::mqtt;

namespace {

TEST(MqttCodec, PublishComesBackAtEveryLengthStepAndOnlyWhenWhole) {
    // Remaining lengths around the one-, two- and three-byte limits of the length field.
    for (const std::size_t payloadSize : {0, 100, 113, 114, 16369, 16370, 2097137, 2097138}) {
        for (const int qos : {0, 1}) {
            const std::string payload(payloadSize, 'x');
            std::string wire;
            AppendPublish(wire, "skopra/in/a", payload, qos, 0x1234);
            wire += "rest";
            TPacket packet;
            std::size_t used = 0;
            ASSERT_EQ(CutPacket(wire.data(), wire.size(), packet, used), TCut::Packet) << payloadSize;
            EXPECT_EQ(used, wire.size() - 4);
            EXPECT_EQ(packet.Type, kPublish);
            TPublish p;
            ASSERT_TRUE(ReadPublish(packet, p));
            EXPECT_EQ(p.Topic, "skopra/in/a");
            EXPECT_EQ(p.Payload.size(), payloadSize);
            EXPECT_EQ(p.QoS, qos);
            EXPECT_EQ(p.Id, qos ? 0x1234 : 0);
            // Every shorter piece waits for more.
            for (const std::size_t cut : {std::size_t(0), std::size_t(1), std::size_t(2), used / 2, used - 1})
                EXPECT_EQ(CutPacket(wire.data(), cut, packet, used), TCut::NeedMore) << payloadSize << " " << cut;
        }
    }
}

TEST(MqttCodec, BrokenLengthsAndShortBodiesAreRefused) {
    TPacket packet;
    std::size_t used = 0;
    const std::string fiveBytes("\x30\xff\xff\xff\xff\x01", 6);
    EXPECT_EQ(CutPacket(fiveBytes.data(), fiveBytes.size(), packet, used), TCut::Broken);
    const std::string tooLong("\x30\x81\x80\x80\x08", 5); // 16 MiB + 1
    EXPECT_EQ(CutPacket(tooLong.data(), tooLong.size(), packet, used), TCut::Broken);
    const struct {
        std::string Wire;
        bool Ok;
    } bodies[] = {
        {std::string("\x30\x00", 2), false},                 // no topic length
        {std::string("\x30\x03\x00\x05x", 5), false},        // topic longer than the body
        {std::string("\x32\x03\x00\x01t", 5), false},        // QoS 1 without an id
        {std::string("\x36\x05\x00\x01t\x00\x01", 7), false}, // QoS 3
        {std::string("\x30\x02\x00\x00", 4), true},          // empty topic and payload
    };
    for (const auto& b : bodies) {
        ASSERT_EQ(CutPacket(b.Wire.data(), b.Wire.size(), packet, used), TCut::Packet);
        TPublish p;
        EXPECT_EQ(ReadPublish(packet, p), b.Ok) << testing::PrintToString(b.Wire);
    }
}

TEST(MqttCodec, ConnectAndSubscribeSayWhatTheBrokerExpects) {
    std::string wire;
    AppendConnect(wire, {"id", "dev", "pw", true, 60});
    const std::string connect("\x10\x17\x00\x04MQTT\x04\xc2\x00\x3c\x00\x02id\x00\x03" "dev\x00\x02pw", 25);
    EXPECT_EQ(wire, connect);
    wire.clear();
    AppendConnect(wire, {"id", "", "pw", true, 5}); // no user: no password either
    EXPECT_EQ(wire, std::string("\x10\x0e\x00\x04MQTT\x04\x02\x00\x05\x00\x02id", 16));
    wire.clear();
    AppendSubscribe(wire, 1, "a/#", 1);
    EXPECT_EQ(wire, std::string("\x82\x08\x00\x01\x00\x03" "a/#\x01", 10));
}

// What a broker may send this client, which subscribes at QoS 0 or 1: anything else on the
// broker's port is not a broker. A device's "#" reads as a CONNACK with wrong flags.
TEST(MqttCodec, OnlyPacketsABrokerSendsAreTakenFromIt) {
    const struct {
        std::string Wire;
        bool Header, Packet;
    } cases[] = {
        {std::string("\x20\x02\x00\x00", 4), true, true},   // CONNACK accepted
        {std::string("\x20\x02\x01\x05", 4), true, true},   // session present, not authorised
        {std::string("\x20\x02\x00\x06", 4), true, false},  // return code beyond 5
        {std::string("\x20\x02\x02\x00", 4), true, false},  // reserved acknowledge flag
        {std::string("\x20\x03\x00\x00\x00", 5), true, false},
        {std::string("\x23\x02\x00\x00", 4), false, false}, // '#': CONNACK with flags 3
        {std::string("\x90\x03\x00\x01\x80", 5), true, true}, // SUBACK refusing
        {std::string("\x90\x03\x00\x01\x03", 5), true, false},
        {std::string("\x92\x03\x00\x01\x00", 5), false, false},
        {std::string("\xd0\x00", 2), true, true},             // PINGRESP
        {std::string("\xd0\x01\x00", 3), true, false},
        {std::string("\x40\x02\x00\x07", 4), true, true},   // PUBACK
        {std::string("\x30\x03\x00\x01t", 5), true, true},  // PUBLISH QoS 0
        {std::string("\x3b\x05\x00\x01t\x00\x01", 7), true, true}, // QoS 1, repeated, retained
        {std::string("\x38\x03\x00\x01t", 5), false, false}, // QoS 0 marked as a repeat
        {std::string("\x34\x05\x00\x01t\x00\x01", 7), false, false}, // QoS 2: above the subscription
        {std::string("\x32\x03\x00\x01t", 5), true, false},  // QoS 1 without an id
        {std::string("\x10\x00", 2), false, false},            // CONNECT, SUBSCRIBE, PINGREQ,
        {std::string("\x82\x00", 2), false, false},            // DISCONNECT: only clients send them
        {std::string("\xc0\x00", 2), false, false},
        {std::string("\xe0\x00", 2), false, false},
        {std::string("\x50\x02\x00\x01", 4), false, false},  // QoS 2 flow never started here
        {std::string("\x00\x00", 2), false, false},
        {std::string("\xf0\x00", 2), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BrokerHeader(static_cast<std::uint8_t>(c.Wire[0])), c.Header) << testing::PrintToString(c.Wire);
        TPacket packet;
        std::size_t used = 0;
        ASSERT_EQ(CutPacket(c.Wire.data(), c.Wire.size(), packet, used), TCut::Packet);
        EXPECT_EQ(FromBroker(packet), c.Packet) << testing::PrintToString(c.Wire);
    }
}

TEST(MqttCodec, TopicRules) {
    const struct {
        const char* Text;
        bool Filter, Topic;
    } cases[] = {
        {"skopra/in/#", true, false}, {"#", true, false},          {"+/in/+", true, false},
        {"skopra/#/in", false, false}, {"skopra/in#", false, false}, {"a+/b", false, false},
        {"skopra/out", true, true},    {"", false, false},           {"caf\xc3\xa9/x", true, true},
        {"bad\xc3", false, false},     {"\xed\xa0\x80", false, false}, {"over\xc0\xaflong", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ValidFilter(c.Text), c.Filter) << c.Text;
        EXPECT_EQ(ValidTopic(c.Text), c.Topic) << c.Text;
    }
    EXPECT_FALSE(ValidTopic(std::string("a\0b", 3)));
    EXPECT_FALSE(ValidFilter(std::string(65536, 'a')));
}

} // namespace
