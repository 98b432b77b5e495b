// The MQTT interface against a real broker on 127.0.0.1: one or many commands per message and
// none across two, filters both ways, sending, losing the broker mid-stream and getting it back,
// refused and unreachable brokers, credentials and TLS.
#include "HostileBroker.h"
#include "MosquittoBroker.h"
#include "PortTestSupport.h"
#include "uMQTTPort.h"

#include <netinet/in.h>
#include <sys/stat.h>

#include <fstream>

using namespace skopra;
using namespace skopra::test;
using namespace std::chrono;

namespace {

class MqttPortTest : public TerminalFixture {
protected:
    void SetUp() override {
        if (MosquittoBroker::Program().empty())
            GTEST_SKIP() << "mosquitto is not installed";
        TerminalFixture::SetUp();
        ::unsetenv(TMQTTPort::PasswordVariable);
        ::setenv(TMQTTPort::HostVariable, "127.0.0.1", 1);
        TMQTTPort::ForgetPasswords();
    }
    void TearDown() override {
        if (Terminal)
            TerminalFixture::TearDown();
        TMQTTPort::AskPassword = nullptr;
        TMQTTPort::ConfirmClearText = nullptr;
        ::unsetenv(TMQTTPort::PasswordVariable);
        ::unsetenv(TMQTTPort::HostVariable);
    }
    TMQTTPort* Add(int port) {
        TMQTTPort* p = TMQTTPort::AddMQTTPort();
        p->SetHost("127.0.0.1");
        p->SetBrokerPort(port);
        return p;
    }
    // A running broker, a device connected to it and an interface connected and receiving.
    TMQTTPort* OpenWithDevice() {
        EXPECT_TRUE(fBroker.Start());
        EXPECT_TRUE(fDevice.Connect(fBroker.Port));
        TMQTTPort* p = Add(fBroker.Port);
        p->Connect();
        EXPECT_TRUE(p->Connected()) << FailureDetail(*p);
        p->StartReceiving();
        return p;
    }
    // Publishes the messages, then a marker, and waits until the marker arrived: the messages
    // before it have been handled then (the broker keeps one publisher's order).
    void Deliver(std::initializer_list<std::string_view> messages) {
        for (std::string_view m : messages)
            ASSERT_TRUE(fDevice.Publish("skopra/in/dev", std::string(m)));
        const double marker = ++fMarker;
        ASSERT_TRUE(fDevice.Publish("skopra/in/dev", BuildCommand(49, 'F', std::to_string(fMarker))));
        ASSERT_TRUE(WaitFor([&] { return Value(49) == marker; }));
    }
    static std::string FailureDetail(const TSKPort& p) {
        return p.Failure() ? std::string(p.Failure().Reason->Text) + " " + p.Failure().Detail : std::string();
    }

    MosquittoBroker fBroker;
    MqttClient fDevice;
    int fMarker = 0;
    CountingListener fListener;
};

TEST(MqttPortDefaults, NewInterfaceTalksToTheLocalBrokerOnTheUsualTopics) {
    TMQTTPort p;
    std::string d;
    p.GetDescription(d);
    EXPECT_EQ(d, "MQTT localhost /1883");
    EXPECT_EQ(p.TopicIn(), "skopra/in/#");
    EXPECT_EQ(p.TopicOut(), "skopra/out");
    EXPECT_EQ(p.QoS(), 0);
    EXPECT_STREQ(p.FileSetName(), "SKMQTTPORT");
    // Values the client library would refuse are not taken.
    p.SetBrokerPort(0);
    p.SetBrokerPort(70000);
    p.SetQoS(2);
    p.SetKeepAlive(3);
    EXPECT_EQ(p.BrokerPort(), 1883);
    EXPECT_EQ(p.QoS(), 0);
    EXPECT_EQ(p.KeepAlive(), 60);
}

TEST_F(MqttPortTest, MessageCarriesSeveralCommandsButNoneAcrossTwo) {
    Terminal->AddListener(1, &fListener);
    Terminal->AddListener(2, &fListener);
    Terminal->AddListener(5, &fListener);
    OpenWithDevice();
    TSKPort::SetTerminalPort(1);
    Deliver({"#1F1;#2F2;", "#3F1", "2;", "#4F4", "#4F;", "/#5F5;"});
    EXPECT_DOUBLE_EQ(Value(1), 1);
    EXPECT_DOUBLE_EQ(Value(2), 2);
    EXPECT_DOUBLE_EQ(Value(3), 0);
    EXPECT_DOUBLE_EQ(Value(4), 0);
    EXPECT_DOUBLE_EQ(Value(5), 5); // stored, but passive: nobody told
    EXPECT_EQ(fListener.Numbers, 2);
    TSKPort::SetTerminalPort(0);
    // Each message is shown with its separator, as a datagram is.
    EXPECT_EQ(Feed.CharsSeen().substr(0, 26), "#1F1;#2F2;|#3F1|2;|#4F4|#4");
}

// With QoS 1 each message must be acknowledged, or a broker that lets one go unanswered at a
// time sends no second. A message longer than the interface reads at once comes whole.
TEST_F(MqttPortTest, QoS1MessagesAreAcknowledgedAndLongMessagesComeWhole) {
    Terminal->AddListener(5, &fListener);
    fBroker.MaxInflight = 1;
    ASSERT_TRUE(fBroker.Start());
    ASSERT_TRUE(fDevice.Connect(fBroker.Port));
    MqttClient watcher;
    ASSERT_TRUE(watcher.Connect(fBroker.Port));
    ASSERT_TRUE(watcher.Subscribe("skopra/out"));
    TMQTTPort* p = Add(fBroker.Port);
    p->SetQoS(1);
    p->Connect();
    ASSERT_TRUE(p->Connected()) << FailureDetail(*p);
    p->StartReceiving();
    std::string longMessage;
    for (int i = 1; i <= 20000; ++i) // some 190 KB
        longMessage += BuildCommand(5, 'F', std::to_string(i));
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(fDevice.Publish("skopra/in/dev", "#6F" + std::to_string(i) + ";", 1));
    ASSERT_TRUE(fDevice.Publish("skopra/in/dev", longMessage, 1));
    EXPECT_TRUE(WaitFor([&] { return fListener.Numbers == 20000; }));
    EXPECT_DOUBLE_EQ(Value(5), 20000);
    EXPECT_DOUBLE_EQ(Value(6), 19);
    bool sent = false;
    TSKPort::SendAll(10, "#10F3;", sent);
    const auto got = watcher.Received(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].Payload, "#10F3;");
}

// An idle connection is kept alive with a ping after the keep-alive time; a broker that stops
// answering is found lost one more keep-alive time later, one that answers is kept.
TEST_F(MqttPortTest, IdleConnectionsArePingedAndASilentBrokerIsLost) {
    // Takes the connection and the subscription, then answers nothing, and notes the ping.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(listener, 1);
    socklen_t len = sizeof a;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    std::atomic<bool> pinged{false};
    int peer = -1;
    std::thread broker([&] {
        peer = ::accept(listener, nullptr, nullptr);
        char buf[512];
        // The client sends one packet at a time and waits for the answer: a read is a packet.
        while (::read(peer, buf, sizeof buf) > 0) {
            if (buf[0] == '\x10')
                ::write(peer, "\x20\x02\x00\x00", 4);
            else if (buf[0] == '\x82')
                ::write(peer, "\x90\x03\x00\x01\x00", 5);
            else if (buf[0] == '\xc0')
                pinged = true;
        }
    });
    ASSERT_TRUE(fBroker.Start());
    TMQTTPort* silent = Add(ntohs(a.sin_port));
    TMQTTPort* answering = Add(fBroker.Port);
    for (TMQTTPort* p : {silent, answering}) {
        p->SetKeepAlive(5);
        p->Connect();
        ASSERT_TRUE(p->Connected()) << FailureDetail(*p);
        p->StartReceiving();
    }
    const auto t0 = steady_clock::now();
    ASSERT_TRUE(WaitFor([&] { return pinged.load(); }, 7000));
    EXPECT_GE(steady_clock::now() - t0, milliseconds(4500));
    EXPECT_FALSE(silent->Thread()->Lost());
    ASSERT_TRUE(WaitFor([&] { return silent->Thread()->Lost(); }, 7000));
    EXPECT_GE(steady_clock::now() - t0, milliseconds(9500));
    std::this_thread::sleep_for(milliseconds(1500));
    EXPECT_FALSE(answering->Thread()->Lost());
    ::shutdown(peer, SHUT_RDWR);
    broker.join();
    ::close(peer);
    ::close(listener);
}

// A connection test decodes nothing; messages that came before receiving started (retained
// ones even before the subscription was confirmed) are decoded once it starts, as the datagrams
// waiting in a socket are.
TEST_F(MqttPortTest, MessagesBeforeReceivingStartsAreDecodedOnlyOnceItStarts) {
    ASSERT_TRUE(fBroker.Start());
    ASSERT_TRUE(fDevice.Connect(fBroker.Port));
    // Kept by the broker once the device itself got it back.
    ASSERT_TRUE(fDevice.Subscribe("skopra/in/kept"));
    ASSERT_TRUE(fDevice.Publish("skopra/in/kept", "#6F6;", 0, true));
    ASSERT_EQ(fDevice.Received(1).size(), 1u);
    TMQTTPort* p = Add(fBroker.Port);
    p->Connect();
    ASSERT_TRUE(p->Connected());
    fDevice.Publish("skopra/in/x", "#7F7;");
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_DOUBLE_EQ(Value(6), 0);
    EXPECT_DOUBLE_EQ(Value(7), 0);
    p->StartReceiving();
    Deliver({"#8F8;"});
    EXPECT_DOUBLE_EQ(Value(6), 6);
    EXPECT_DOUBLE_EQ(Value(7), 7);
}

TEST_F(MqttPortTest, FiltersWorkBothWaysAndEachSentCommandIsOneMessage) {
    MqttClient watcher;
    TMQTTPort* p = OpenWithDevice();
    ASSERT_TRUE(watcher.Connect(fBroker.Port));
    ASSERT_TRUE(watcher.Subscribe("skopra/out"));
    p->SetFilterActive(true); // changed here while connected only for the test
    p->SetFilterBounds(60, 99);
    Deliver({"#150F1;#60F2;#10F3;"});
    EXPECT_DOUBLE_EQ(Value(150), 0);
    EXPECT_DOUBLE_EQ(Value(60), 2);
    EXPECT_DOUBLE_EQ(Value(10), 3);

    bool sent = false;
    TSKPort::SendAll(150, "#150F1;", sent);
    EXPECT_FALSE(sent);
    TSKPort::SendAll(60, "#60F2;", sent);
    EXPECT_TRUE(sent);
    TSKPort::SendAll(10, "#10F3;", sent);
    const auto got = watcher.Received(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].Topic, "skopra/out");
    EXPECT_EQ(got[0].Payload, "#60F2;");
    EXPECT_EQ(got[1].Payload, "#10F3;");
    EXPECT_EQ(watcher.Received(3, 300).size(), 2u);
}

TEST_F(MqttPortTest, BrokerStoppedMidStreamIsALostInterfaceAndTheLoopDisconnects) {
    Terminal->AddListener(5, &fListener);
    ASSERT_TRUE(fBroker.Start());
    ASSERT_TRUE(fDevice.Connect(fBroker.Port));
    TMQTTPort* p = Add(fBroker.Port);
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    for (int i = 1; i <= 200; ++i)
        fDevice.Publish("skopra/in/dev", BuildCommand(5, 'F', std::to_string(i)));
    ASSERT_TRUE(WaitFor([&] { return fListener.Numbers == 200; }));
    fBroker.Stop();
    const auto end = steady_clock::now() + seconds(5);
    while (!TSKPort::AnyLost() && steady_clock::now() < end)
        std::this_thread::sleep_for(milliseconds(1));
    ASSERT_TRUE(TSKPort::AnyLost());
    ASSERT_TRUE(WaitFor([&] { return !Terminal->IsConnected(); }));
    EXPECT_FALSE(p->Connected());
    EXPECT_FALSE(p->IsLost());
    EXPECT_DOUBLE_EQ(Value(5), 200);
}

TEST_F(MqttPortTest, WithAutomaticReconnectionTheBrokerComesBack) {
    Terminal->AddListener(5, &fListener);
    ASSERT_TRUE(fBroker.Start());
    TMQTTPort* p = Add(fBroker.Port);
    AutoReconnectOption = true;
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    fBroker.Stop();
    ASSERT_TRUE(WaitFor([&] { return p->Waiting(); }));
    EXPECT_TRUE(Terminal->IsConnected());
    {
        // Meanwhile something takes connections on the broker's port but never answers: the
        // retries run beside the window's loop, which never waits for them.
        const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int on = 1;
        ::setsockopt(silent, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(std::uint16_t(fBroker.Port));
        ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        ::listen(silent, 16);
        GapProbe probe;
        // A retry ran into the silence and gave up.
        EXPECT_TRUE(WaitFor([&] { return p->Failure().Reason == &umqttport::sreasontimeout; }, 9000))
            << FailureDetail(*p);
        EXPECT_TRUE(p->Waiting());
        EXPECT_LT(probe.Longest(), milliseconds(150)); // the margin of test_mqtt_session
        ::close(silent);
    }
    ASSERT_TRUE(fBroker.Start()); // same port
    ASSERT_TRUE(WaitFor([&] { return p->Connected() && !p->Waiting(); }, 8000));
    ASSERT_TRUE(fDevice.Connect(fBroker.Port));
    ASSERT_TRUE(fDevice.Publish("skopra/in/dev", "#5F42;"));
    EXPECT_TRUE(WaitFor([&] { return Value(5) == 42; }));
    AutoReconnectOption = false;
}

// The failures a user meets, each with its reason and none taking long.
TEST_F(MqttPortTest, RefusedUnreachableAndSilentBrokersFailClearlyAndQuickly) {
    ASSERT_TRUE(fBroker.AddUser("dev", "right"));
    ASSERT_TRUE(fBroker.Start());
    // Listens but never answers: the connect gives up after its time-out.
    const int silent = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(silent, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ::listen(silent, 4);
    socklen_t len = sizeof a;
    ::getsockname(silent, reinterpret_cast<sockaddr*>(&a), &len);
    const int silentPort = ntohs(a.sin_port);

    struct Case {
        const char* Name;
        int Port;
        const char* User;
        const char* Password; // nullptr: none given
        const char* Topic;
        const TResString* Reason;
        milliseconds Within;
    };
    const Case cases[] = {
        {"wrong password", fBroker.Port, "dev", "wrong", "skopra/in/#", &umqttport::sreasonnotauthorised, 1500ms},
        {"no user at a broker that wants one", fBroker.Port, "", nullptr, "skopra/in/#",
         &umqttport::sreasonnotauthorised, 1500ms},
        {"user without a password", fBroker.Port, "dev", nullptr, "skopra/in/#", &umqttport::sreasonnopassword,
         100ms},
        {"nobody listening", FreeTcpPort(), "", nullptr, "skopra/in/#", &umqttport::sreasonunreachable, 1500ms},
        {"silent listener", silentPort, "", nullptr, "skopra/in/#", &umqttport::sreasontimeout, 4000ms},
        {"bad topic filter", fBroker.Port, "dev", "right", "skopra/#/in", &umqttport::sreasonsettings, 100ms},
    };
    for (const Case& c : cases) {
        TMQTTPort* p = Add(c.Port);
        p->SetUser(c.User);
        p->SetTopicIn(c.Topic);
        if (c.Password)
            ::setenv(TMQTTPort::PasswordVariable, c.Password, 1);
        else
            ::unsetenv(TMQTTPort::PasswordVariable);
        const auto t0 = steady_clock::now();
        p->Connect();
        const auto took = steady_clock::now() - t0;
        EXPECT_FALSE(p->Connected()) << c.Name;
        EXPECT_EQ(p->Failure().Reason, c.Reason) << c.Name << ": " << FailureDetail(*p);
        EXPECT_LT(took, c.Within) << c.Name;
        EXPECT_GE(took, c.Reason == &umqttport::sreasontimeout ? TMQTTPort::ConnectTimeout : 0ms) << c.Name;
        delete p;
    }
    ::close(silent);
}

TEST_F(MqttPortTest, PasswordComesFromTheEnvironmentOrIsAskedOnceForTheSession) {
    ASSERT_TRUE(fBroker.AddUser("dev", "right"));
    ASSERT_TRUE(fBroker.Start());
    int asked = 0;
    std::string answer = "wrong";
    TMQTTPort::AskPassword = [&](const TMQTTPort& port, std::string& password) {
        ++asked;
        EXPECT_EQ(port.User(), "dev");
        password = answer;
        return true;
    };
    TMQTTPort* p = Add(fBroker.Port);
    p->SetUser("dev");
    p->Connect();
    EXPECT_FALSE(p->Connected());
    answer = "right"; // a refused password is asked for again
    p->Connect();
    EXPECT_TRUE(p->Connected()) << FailureDetail(*p);
    p->Disconnect();
    p->Connect(); // kept for the session
    EXPECT_TRUE(p->Connected());
    p->Disconnect();
    EXPECT_EQ(asked, 2);

    ::setenv(TMQTTPort::PasswordVariable, "right", 1);
    TMQTTPort::ForgetPasswords();
    p->Connect();
    EXPECT_TRUE(p->Connected());
    EXPECT_EQ(asked, 2);
}

TEST_F(MqttPortTest, TlsWithTheBrokersCertificateAuthorityConnectsAndReceives) {
    ASSERT_TRUE(fBroker.MakeCertificates()) << "openssl failed";
    ASSERT_TRUE(fBroker.Start());
    TMQTTPort* p = Add(fBroker.Port);
    p->SetUseTLS(true);
    // A CA file that is missing, no regular file (a FIFO would hold the TLS library's read) or
    // no certificate authority: each said in the user's words, with the file named.
    const std::string fifo = fBroker.Dir + "/ca.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string file;
        const TResString* reason;
    } cases[] = {
        {fBroker.Dir + "/missing.pem", &umqttport::scamissing},
        {fifo, &umqttport::scanotfile},
        {fBroker.Dir, &umqttport::scanotfile},
        {fBroker.Dir + "/server.key", &umqttport::scainvalid},
    };
    for (const auto& c : cases) {
        p->SetCAFile(c.file);
        const auto t0 = std::chrono::steady_clock::now();
        p->Connect();
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2)) << c.file;
        EXPECT_FALSE(p->Connected()) << c.file;
        EXPECT_EQ(p->Failure().Reason, c.reason) << c.file << ": " << FailureDetail(*p);
        EXPECT_EQ(p->Failure().Arg1, c.file);
        EXPECT_TRUE(p->Failure().Lasting);
    }
    p->SetCAFile(fBroker.CAFile());
    p->Connect();
    ASSERT_TRUE(p->Connected()) << FailureDetail(*p);
    p->StartReceiving();
    // The device also speaks TLS; a plain libmosquitto client set up the same way.
    mosquitto* dev = mosquitto_new(nullptr, true, nullptr);
    ASSERT_EQ(mosquitto_tls_set(dev, fBroker.CAFile().c_str(), nullptr, nullptr, nullptr, nullptr), MOSQ_ERR_SUCCESS);
    ASSERT_EQ(mosquitto_connect(dev, "127.0.0.1", fBroker.Port, 30), MOSQ_ERR_SUCCESS);
    ASSERT_EQ(mosquitto_loop_start(dev), MOSQ_ERR_SUCCESS);
    mosquitto_publish(dev, nullptr, "skopra/in/tls", 5, "#8F9;", 0, false);
    EXPECT_TRUE(WaitFor([&] { return Value(8) == 9; }));
    mosquitto_disconnect(dev);
    mosquitto_loop_stop(dev, false);
    mosquitto_destroy(dev);
}

// Certificates made for a test with the openssl tool: one authority, and certificates it signs
// or that sign themselves, with the names given. EC keys, which are quick to make.
class TestPKI {
public:
    explicit TestPKI(std::string dir) : fDir(std::move(dir)) {
        Ok = Tool({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
                   "-subj", "/CN=Skopra Test CA", "-keyout", Path("ca.key"), "-out", Path("ca.crt")});
    }
    std::string Path(const std::string& name) const { return fDir + "/" + name; }
    // name.crt and name.key, signed by the authority; san empty: no alternative names.
    bool Issue(const std::string& name, const std::string& cn, const std::string& san) {
        std::vector<std::string> sign{"x509", "-req", "-in", Path(name + ".csr"), "-CA", Path("ca.crt"), "-CAkey",
                                      Path("ca.key"), "-CAcreateserial", "-days", "2", "-out", Path(name + ".crt")};
        if (!san.empty()) {
            std::ofstream(Path(name + ".ext")) << "subjectAltName=" << san << "\n";
            sign.insert(sign.end(), {"-extfile", Path(name + ".ext")});
        }
        Ok = Ok && Tool({"req", "-new", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj",
                         "/CN=" + cn, "-keyout", Path(name + ".key"), "-out", Path(name + ".csr")}) &&
             Tool(sign) && ::chmod(Path(name + ".key").c_str(), 0644) == 0;
        return Ok;
    }
    bool SelfSigned(const std::string& name, const std::string& cn, const std::string& san) {
        Ok = Ok && Tool({"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days",
                         "2", "-subj", "/CN=" + cn, "-addext", "subjectAltName=" + san, "-keyout", Path(name + ".key"),
                         "-out", Path(name + ".crt")}) &&
             ::chmod(Path(name + ".key").c_str(), 0644) == 0;
        return Ok;
    }
    bool Ok = false;

private:
    static bool Tool(std::vector<std::string> args) {
        args.insert(args.begin(), "openssl");
        return RunTool(std::move(args));
    }
    std::string fDir;
};

// The broker's certificate must name the broker as the project does, by name or by address,
// and come from the given authority (the system's if none); a client certificate goes where a
// broker asks for one. Each row fails if its part of the check is taken out.
TEST_F(MqttPortTest, TlsAcceptsOnlyABrokerItsCertificateNames) {
    TestPKI pki(fBroker.Dir);
    ASSERT_TRUE(pki.Issue("ip", "127.0.0.1", "IP:127.0.0.1") && pki.Issue("name", "localhost", "DNS:localhost") &&
                pki.Issue("other", "localhost", "DNS:other.example") && pki.Issue("cnonly", "localhost", "") &&
                pki.SelfSigned("self", "127.0.0.1", "IP:127.0.0.1") &&
                pki.Issue("client", "skopra-client", "DNS:skopra-client") &&
                pki.Issue("stranger", "skopra-client", "DNS:skopra-client"))
        << "openssl failed";
    const std::string ca = pki.Path("ca.crt");
    struct Case {
        const char* Name;
        const char* Server; // its name.crt and name.key
        const char* Host;
        std::string CAFile;
        const char* SystemStore = nullptr; // SSL_CERT_FILE for the system's authorities
        std::string BrokerExtra = {};
        const char* Client = nullptr;     // client name.crt
        const char* ClientKey = nullptr;  // and name.key
        bool Connects = false;
        const TResString* Reason = &umqttport::sreasontls; // none: any
    };
    const Case cases[] = {
        {"address in the certificate, reached by address", "ip", "127.0.0.1", ca, nullptr, {}, nullptr, nullptr, true},
        {"name in the certificate, reached by name", "name", "localhost", ca, nullptr, {}, nullptr, nullptr, true},
        {"certificate for another host name", "other", "localhost", ca},
        {"address-only certificate reached by name", "ip", "localhost", ca},
        {"name-only certificate reached by address", "name", "127.0.0.1", ca},
        {"name only in the CN, no alternative names", "cnonly", "localhost", ca},
        {"self-signed, no authority given", "self", "127.0.0.1", ""},
        {"self-signed, signed by none of the given authority", "self", "127.0.0.1", ca},
        {"TLS 1.1 only", "ip", "127.0.0.1", ca, nullptr, "tls 1.1"},
        {"CA file missing", "ip", "127.0.0.1", fBroker.Dir + "/missing.crt", nullptr, {}, nullptr, nullptr, false,
         nullptr},
        {"system store without the authority", "ip", "127.0.0.1", "", "/dev/null"},
        {"system store with the authority", "ip", "127.0.0.1", "", "ca.crt", {}, nullptr, nullptr, true},
        {"broker wants a client certificate, none given", "ip", "127.0.0.1", ca, nullptr, "require_certificate true\n",
         nullptr, nullptr, false, nullptr},
        {"client certificate given", "ip", "127.0.0.1", ca, nullptr, "require_certificate true\n", "client", "client",
         true},
        {"client key not the certificate's", "ip", "127.0.0.1", ca, nullptr, "require_certificate true\n", "client",
         "stranger", false, &umqttport::sreasonclientcert},
    };
    for (const Case& c : cases) {
        fBroker.Stop();
        pid_t tls11 = 0;
        if (c.BrokerExtra == "tls 1.1") {
            // The broker's TLS library offers 1.2 whatever it is told; openssl's test server
            // speaks 1.1 alone.
            const std::string accept = "127.0.0.1:" + std::to_string(fBroker.Port);
            const std::string cert = pki.Path(std::string(c.Server) + ".crt"), key = pki.Path(std::string(c.Server) + ".key");
            std::vector<std::string> args{"openssl", "s_server", "-quiet", "-accept", accept, "-cert", cert, "-key", key,
                                          "-tls1_1", "-cipher", "DEFAULT@SECLEVEL=0"};
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            posix_spawn_file_actions_t quiet;
            posix_spawn_file_actions_init(&quiet);
            posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
            posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
            const int rc = posix_spawnp(&tls11, "openssl", &quiet, nullptr, argv.data(), environ);
            posix_spawn_file_actions_destroy(&quiet);
            ASSERT_EQ(rc, 0);
            ASSERT_TRUE(WaitFor([&] { return AcceptsConnections(fBroker.Port); }, 5000));
        } else {
            fBroker.Extra = "cafile " + ca + "\ncertfile " + pki.Path(std::string(c.Server) + ".crt") + "\nkeyfile " +
                            pki.Path(std::string(c.Server) + ".key") + "\n" + c.BrokerExtra;
            ASSERT_TRUE(fBroker.Start()) << c.Name;
        }
        if (c.SystemStore)
            ::setenv("SSL_CERT_FILE",
                     std::string(c.SystemStore).starts_with("/") ? c.SystemStore : pki.Path(c.SystemStore).c_str(), 1);
        TMQTTPort* p = Add(fBroker.Port);
        p->SetHost(c.Host);
        p->SetUseTLS(true);
        p->SetCAFile(c.CAFile);
        if (c.Client) {
            p->SetCertFile(pki.Path(std::string(c.Client) + ".crt"));
            p->SetKeyFile(pki.Path(std::string(c.ClientKey) + ".key"));
        }
        p->Connect();
        ::unsetenv("SSL_CERT_FILE");
        EXPECT_EQ(p->Connected(), c.Connects) << c.Name << ": " << FailureDetail(*p);
        if (!c.Connects && c.Reason)
            EXPECT_EQ(p->Failure().Reason, c.Reason) << c.Name << ": " << FailureDetail(*p);
        if (!c.Connects)
            EXPECT_TRUE(p->Failure()) << c.Name;
        delete p;
        if (tls11 > 0) {
            ::kill(tls11, SIGKILL);
            ::waitpid(tls11, nullptr, 0);
        }
    }
}

} // namespace
