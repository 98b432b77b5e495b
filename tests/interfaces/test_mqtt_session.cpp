// The MQTT interface against brokers that misbehave, played by a scripted fake broker on
// 127.0.0.1: floods, bytes one at a time, messages before the subscription is confirmed, silence
// while the client sends, a device's text and oversized lengths on the broker's port, and a
// name lookup that never answers. Each ends within its limit with its reason, and the event
// loop never pauses for long meanwhile. Also: whom the password goes to.
#include "HostileBroker.h"
#include "PortTestSupport.h"
#include "uMQTTLink.h"
#include "uMQTTPort.h"

#include <netdb.h>

using namespace skopra;
using namespace skopra::test;
using namespace std::chrono;

namespace {

// The window must not pause beyond 100 ms. The probe leaves out the time the loop's thread
// waited for a processor. A connect on the window's thread pauses it for seconds.
constexpr milliseconds LongestPause{100};

class MqttSessionTest : public TerminalFixture {
protected:
    void SetUp() override {
        TerminalFixture::SetUp();
        TMQTTPort::ForgetPasswords();
    }
    void TearDown() override {
        TerminalFixture::TearDown();
        TMQTTLink::Resolver = ::getaddrinfo;
        TMQTTPort::AskPassword = nullptr;
        TMQTTPort::ConfirmClearText = nullptr;
        ::unsetenv(TMQTTPort::PasswordVariable);
        ::unsetenv(TMQTTPort::HostVariable);
    }
    TMQTTPort* Add(int port, const char* host = "127.0.0.1") {
        TMQTTPort* p = TMQTTPort::AddMQTTPort();
        p->SetHost(host);
        p->SetBrokerPort(port);
        return p;
    }
    static std::string Why(const TPortFailure& f) {
        return f ? std::string(f.Reason->Text) + ": " + f.Detail : std::string("no failure");
    }
};

using Peer = HostileBroker::Peer;

TEST_F(MqttSessionTest, MisbehavingBrokersFailWithinTheAnswerTimeWithTheirReason) {
    std::string pingResps;
    for (int i = 0; i < 1000; ++i)
        pingResps += std::string("\xd0\x00", 2);
    std::string messages;
    for (int i = 0; i < 100; ++i)
        messages += HostileBroker::Publish("skopra/in/a", "#1F1;");
    const struct Case {
        const char* Name;
        HostileBroker::Script Script;
        const TResString* Reason;
        milliseconds AtLeast, Within;
    } cases[] = {
        {"ping answers flooding in before the CONNACK",
         [&](Peer& p) {
             p.ReadPacket();
             while (p.Send(pingResps)) {
             }
         },
         &umqttport::sreasonnotmqtt, 0ms, 500ms},
        {"messages flooding in, never a SUBACK",
         [&](Peer& p) {
             p.ReadPacket();
             p.Send(HostileBroker::ConnAck());
             p.ReadPacket();
             while (p.Send(messages)) {
             }
         },
         &umqttport::sreasontimeout, TMQTTPort::ConnectTimeout, TMQTTPort::ConnectTimeout + 500ms},
        {"a CONNACK one byte at a time, too slowly",
         [](Peer& p) {
             p.ReadPacket();
             for (const char c : HostileBroker::ConnAck()) {
                 p.Send(std::string(1, c));
                 p.Pause(1400);
             }
         },
         &umqttport::sreasontimeout, TMQTTPort::ConnectTimeout, TMQTTPort::ConnectTimeout + 500ms},
        {"a device's text stream on the broker's port",
         [](Peer& p) {
             while (p.Send("#5F12,3;#6STest;")) // a '#' reads as a CONNACK with wrong flags
                 p.Pause(20);
         },
         &umqttport::sreasonnotmqtt, 0ms, 500ms},
        {"a length of 256 MB",
         [](Peer& p) {
             p.ReadPacket();
             p.Send(std::string("\x20\xff\xff\xff\x7f", 5));
         },
         &umqttport::sreasonnotmqtt, 0ms, 500ms},
        {"a SUBACK with wrong fixed flags",
         [](Peer& p) {
             p.ReadPacket();
             p.Send(HostileBroker::ConnAck());
             p.ReadPacket();
             p.Send(std::string("\x92\x03\x00\x01\x00", 5));
         },
         &umqttport::sreasonnotmqtt, 0ms, 500ms},
        {"a SUBSCRIBE, which only clients send",
         [](Peer& p) {
             p.ReadPacket();
             p.Send(HostileBroker::ConnAck());
             p.ReadPacket();
             p.Send(std::string("\x82\x06\x00\x01\x00\x01#\x00", 8));
         },
         &umqttport::sreasonnotmqtt, 0ms, 500ms},
        {"a CONNACK refusing the user",
         [](Peer& p) {
             p.ReadPacket();
             p.Send(HostileBroker::ConnAck(5));
         },
         &umqttport::sreasonnotauthorised, 0ms, 500ms},
    };
    for (const Case& c : cases) {
        HostileBroker broker(c.Script);
        TMQTTPort* p = Add(broker.Port);
        GapProbe probe;
        const auto t0 = steady_clock::now();
        p->Connect();
        const auto took = steady_clock::now() - t0;
        EXPECT_LT(probe.Longest(), LongestPause) << c.Name;
        EXPECT_FALSE(p->Connected()) << c.Name;
        EXPECT_EQ(p->Failure().Reason, c.Reason) << c.Name << ": " << Why(p->Failure());
        EXPECT_GE(took, c.AtLeast) << c.Name;
        EXPECT_LT(took, c.Within) << c.Name;
        delete p;
    }
}

// Retained messages may come before the SUBACK: acknowledged at once, decoded once receiving
// starts. Bytes that come one at a time make the same packets.
TEST_F(MqttSessionTest, MessageBeforeTheSubackIsAcknowledgedAndDecoded) {
    std::atomic<bool> acknowledged{false};
    HostileBroker broker([&](Peer& p) {
        auto drip = [&p](const std::string& bytes) {
            for (const char c : bytes) {
                p.Send(std::string(1, c));
                p.Pause(3);
            }
        };
        p.ReadPacket();
        drip(HostileBroker::ConnAck());
        p.ReadPacket();
        drip(HostileBroker::Publish("skopra/in/kept", "#3F3;", 1, 7) + HostileBroker::SubAck());
        acknowledged = p.ReadPacket() == std::string("\x40\x02\x00\x07", 4);
    });
    TMQTTPort* p = Add(broker.Port);
    p->SetQoS(1);
    p->Connect();
    ASSERT_TRUE(p->Connected()) << Why(p->Failure());
    EXPECT_TRUE(WaitFor([&] { return acknowledged.load(); }, 2000));
    EXPECT_DOUBLE_EQ(Value(3), 0); // not before receiving starts
    p->StartReceiving();
    EXPECT_TRUE(WaitFor([&] { return Value(3) == 3; }, 2000));
}

// Once connected: a broker that falls silent while the client keeps sending is pinged and lost
// after its keep-alive; one that sends what no broker sends is lost at once.
TEST_F(MqttSessionTest, ConnectedBrokerThatFallsSilentOrSendsGarbageIsLost) {
    const struct Case {
        const char* Name;
        HostileBroker::Script Script;
        const TResString* Reason;
        milliseconds AtLeast, Within;
    } cases[] = {
        {"silent while the client publishes", [](Peer& p) { HostileBroker::Greet(p); }, &umqttport::sreasontimeout,
         5000ms, 11500ms},
        {"a device's text after the SUBACK",
         [](Peer& p) {
             HostileBroker::Greet(p);
             p.Pause(300);
             p.Send("#5F12,3;");
         },
         &umqttport::sreasonnotmqtt, 0ms, 1000ms},
        {"a message of 256 MB announced",
         [](Peer& p) {
             HostileBroker::Greet(p);
             p.Pause(300);
             p.Send(std::string("\x30\xff\xff\xff\x7f", 5));
         },
         &umqttport::sreasonnotmqtt, 0ms, 1000ms},
    };
    for (const Case& c : cases) {
        HostileBroker broker(c.Script);
        TMQTTPort* p = Add(broker.Port);
        p->SetKeepAlive(5);
        p->Connect();
        ASSERT_TRUE(p->Connected()) << c.Name << ": " << Why(p->Failure());
        p->StartReceiving();
        GapProbe probe;
        const auto t0 = steady_clock::now();
        auto nextSend = t0;
        const bool lost = WaitFor(
            [&] {
                if (steady_clock::now() >= nextSend) {
                    bool sent = false;
                    TSKPort::SendAll(10, "#10F1;", sent);
                    nextSend += 200ms;
                }
                return p->Thread()->Lost();
            },
            12000);
        const auto took = steady_clock::now() - t0;
        ASSERT_TRUE(lost) << c.Name;
        EXPECT_LT(probe.Longest(), LongestPause) << c.Name;
        EXPECT_GE(took, c.AtLeast) << c.Name;
        EXPECT_LT(took, c.Within) << c.Name;
        p->Disconnect(); // takes over the reason
        EXPECT_EQ(p->Failure().Reason, c.Reason) << c.Name << ": " << Why(p->Failure());
        delete p;
    }
}

std::atomic<bool> ReleaseResolver{false};

// A resolver that never answers (until the test ends), and one that knows broker.example as
// this computer.
int SilentResolver(const char*, const char*, const addrinfo*, addrinfo**) {
    for (int i = 0; i < 2000 && !ReleaseResolver; ++i)
        std::this_thread::sleep_for(5ms);
    return EAI_AGAIN;
}
int ExampleResolver(const char* host, const char* service, const addrinfo* hints, addrinfo** found) {
    return ::getaddrinfo(std::string_view(host) == "broker.example" ? "127.0.0.1" : host, service, hints, found);
}

TEST_F(MqttSessionTest, NameLookupThatNeverAnswersEndsAtTheAnswerTime) {
    TMQTTLink::Resolver = SilentResolver;
    TMQTTPort* p = Add(1883, "broker.example");
    GapProbe probe;
    const auto t0 = steady_clock::now();
    p->Connect();
    const auto took = steady_clock::now() - t0;
    ReleaseResolver = true;
    EXPECT_LT(probe.Longest(), LongestPause);
    EXPECT_EQ(p->Failure().Reason, &umqttport::sreasonlookup) << Why(p->Failure());
    EXPECT_GE(took, TMQTTPort::ConnectTimeout);
    EXPECT_LT(took, TMQTTPort::ConnectTimeout + 300ms);
}

// The password of the environment goes only to the broker named beside it; a password for
// another computer without TLS goes only once the user agreed, once per session.
TEST_F(MqttSessionTest, PasswordGoesOnlyWhereItIsMeantTo) {
    std::mutex lock;
    std::vector<std::string> connects;
    HostileBroker broker([&](Peer& p) {
        std::string connect = p.ReadPacket();
        {
            std::lock_guard l(lock);
            connects.push_back(connect);
        }
        p.Send(HostileBroker::ConnAck());
        p.ReadPacket();
        p.Send(HostileBroker::SubAck());
    });
    auto lastConnect = [&] {
        std::lock_guard l(lock);
        return connects.empty() ? std::string() : connects.back();
    };
    TMQTTLink::Resolver = ExampleResolver;
    int asked = 0, confirmed = 0;
    bool agree = false;
    TMQTTPort::AskPassword = [&](const TMQTTPort&, std::string& password) {
        ++asked;
        password = "typed";
        return true;
    };
    TMQTTPort::ConfirmClearText = [&](const TMQTTPort& port) {
        ++confirmed;
        EXPECT_EQ(port.Host(), "broker.example");
        return agree;
    };
    ::setenv(TMQTTPort::PasswordVariable, "secret", 1);
    ::setenv(TMQTTPort::HostVariable, "127.0.0.1", 1);
    TMQTTPort* p = Add(broker.Port, "broker.example");
    p->SetUser("dev");

    p->Connect(); // another host than the variable's: asked, and warned before clear text
    EXPECT_FALSE(p->Connected());
    EXPECT_EQ(p->Failure().Reason, &umqttport::sreasoncleartext) << Why(p->Failure());
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(confirmed, 1);
    EXPECT_TRUE(connects.empty()); // nothing went out

    agree = true;
    p->Connect();
    ASSERT_TRUE(p->Connected()) << Why(p->Failure());
    EXPECT_NE(lastConnect().find("typed"), std::string::npos);
    EXPECT_EQ(lastConnect().find("secret"), std::string::npos);
    p->Disconnect();
    p->Connect(); // agreed for the session
    EXPECT_TRUE(p->Connected());
    p->Disconnect();
    EXPECT_EQ(confirmed, 2);

    ::setenv(TMQTTPort::HostVariable, "Broker.Example", 1);
    TMQTTPort::ForgetPasswords();
    agree = true;
    p->Connect();
    ASSERT_TRUE(p->Connected()) << Why(p->Failure());
    EXPECT_NE(lastConnect().find("secret"), std::string::npos);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(confirmed, 3);
    p->Disconnect();

    // To this computer no question is asked.
    TMQTTPort* local = Add(broker.Port, "localhost");
    local->SetUser("dev");
    local->Connect();
    EXPECT_TRUE(local->Connected()) << Why(local->Failure());
    EXPECT_EQ(confirmed, 3);
}

TEST(MqttLoopback, OnlyThisComputersNamesAreLoopback) {
    for (const char* host : {"localhost", "LocalHost", "127.0.0.1", "127.1.2.3", "::1"})
        EXPECT_TRUE(TMQTTPort::IsLoopback(host)) << host;
    for (const char* host : {"broker.example", "128.0.0.1", "::2", "localhost.example", ""})
        EXPECT_FALSE(TMQTTPort::IsLoopback(host)) << host;
}

} // namespace
