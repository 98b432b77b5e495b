#pragma once
// A message broker as an interface: the program subscribes to a topic filter and every message
// it receives there is one packet of commands, framed afresh as a UDP datagram is; every sent
// command is published as one message on the output topic (at QoS 0). The password is never
// stored: it comes from SKOPRA_MQTT_PASSWORD for the broker named in SKOPRA_MQTT_HOST, or is
// asked for when connecting and kept for the session.

#include "uMQTTCodec.h"
#include "uPorts.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

namespace skopra {

namespace umqttport {
inline constexpr TResString sreasonunreachable{"umqttport.sreasonunreachable", "Broker nicht erreichbar"};
inline constexpr TResString sreasonnotauthorised{"umqttport.sreasonnotauthorised",
                                                 "Nicht autorisiert: Benutzername oder Kennwort falsch"};
inline constexpr TResString sreasonrefused{"umqttport.sreasonrefused", "Verbindung vom Broker abgelehnt"};
inline constexpr TResString sreasontimeout{"umqttport.sreasontimeout", "Keine Antwort vom Broker"};
inline constexpr TResString sreasontls{"umqttport.sreasontls", "TLS-Verbindung fehlgeschlagen"};
inline constexpr TResString sreasonsubscribe{"umqttport.sreasonsubscribe", "Abonnement vom Broker abgelehnt"};
inline constexpr TResString sreasonsettings{"umqttport.sreasonsettings", "Einstellungen ungültig"};
inline constexpr TResString sreasonnopassword{"umqttport.sreasonnopassword", "Kein Kennwort angegeben"};
inline constexpr TResString scamissing{"umqttport.scamissing", "CA-Datei nicht gefunden: %1"};
inline constexpr TResString scanotfile{"umqttport.scanotfile", "CA-Datei ist keine gewöhnliche Datei: %1"};
inline constexpr TResString scaunreadable{"umqttport.scaunreadable", "CA-Datei nicht lesbar: %1"};
inline constexpr TResString scainvalid{"umqttport.scainvalid", "CA-Datei enthält kein gültiges Zertifikat: %1"};
inline constexpr TResString sreasonlookup{"umqttport.sreasonlookup", "Keine Antwort der Namensauflösung"};
inline constexpr TResString sreasonnotmqtt{"umqttport.sreasonnotmqtt", "Die Gegenstelle ist kein MQTT-Broker"};
inline constexpr TResString sreasonclientcert{"umqttport.sreasonclientcert", "Client-Zertifikat unbrauchbar"};
inline constexpr TResString sreasoncleartext{"umqttport.sreasoncleartext",
                                             "Kennwort nicht ohne Verschlüsselung gesendet"};
} // namespace umqttport

class TMQTTPort;
class TMQTTLink;

// What one connection to the broker needs, copied from the interface when it starts, so the
// threads never read the interface's settings.
struct TMQTTSession {
    std::string Host;
    int Port = 0;
    bool TLS = false;
    std::string CAFile, CertFile, KeyFile;
    std::string ClientId, User, Password;
    int KeepAlive = 60; // seconds
    std::string TopicIn, TopicOut;
    int QoS = 0; // of the subscription; messages are sent at QoS 0
    std::chrono::milliseconds AnswerTime{3000};
};

// The broker connection of one open MQTT interface, from Connect to Disconnect. Connecting and
// subscribing run on a helper thread of their own, the network loop on a reader thread once
// Start was called; neither ever waits on the user-interface thread.
class TMQTTThread {
public:
    static constexpr const char* ThreadName = "skopra-mqtt";
    // Messages that came before receiving started are kept up to this many bytes.
    static constexpr std::size_t MaxEarly = 1 << 20;
    explicit TMQTTThread(TMQTTPort& port);
    ~TMQTTThread(); // ends both threads at once, says goodbye to the broker, closes the connection

    // Starts connecting and subscribing within the session's answer time.
    void BeginOpen(TMQTTSession session);
    // The helper thread has ended (and is joined); never waits for it.
    bool OpenEnded();
    // Waits for the end of the connect (its answer time bounds the wait); false with the reason.
    bool FinishOpen(TPortFailure& failure);
    // BeginOpen and FinishOpen; meanwhile the window's events are handled, except the user's
    // input, so the window keeps drawing and its timers keep running.
    bool Open(TMQTTSession session, TPortFailure& failure);
    // Starts the reader; messages are decoded from here on, the ones kept from before first.
    void Start();
    void StopReading();
    // The broker connection broke after it was set up.
    bool Lost() const { return fLost.load(std::memory_order_acquire); }
    // Why, once Lost.
    const TPortFailure& LostReason() const { return fLostReason; }

private:
    using TClock = std::chrono::steady_clock;
    void Connect();
    bool ConnectAndSubscribe(TPortFailure& failure);
    // Reads whatever arrived and handles every whole packet in it; false once the stream broke.
    bool ReadAvailable();
    // Handles the packets at the front of data; returns the bytes they took. failure is set for
    // a packet no broker sends here.
    std::size_t HandlePackets(const char* data, std::size_t size, TPortFailure& failure);
    // The one handler of every packet from the broker after its CONNACK.
    bool Handle(const mqtt::TPacket& packet);
    // Writes what is waiting to go out, as far as the socket takes it; false once it broke.
    bool Flush();
    // Takes queued commands as messages while the socket keeps up, and flushes; false once it
    // broke.
    bool SendQueued();
    // Writes out and reads until a packet of the given type came, within the deadline; every
    // other packet goes through Handle.
    bool Await(std::uint8_t type, std::string& body, TClock::time_point deadline, TPortFailure& failure);
    void Execute();
    void MarkLost(const TResString& reason, std::string detail);
    void DecodePayloads();

    TMQTTPort& fPort;
    TMQTTSession fSession;
    std::unique_ptr<TMQTTLink> fLink;
    std::atomic<bool> fLost{false};
    TPortFailure fLostReason; // written before fLost is set
    // Connecting: the helper thread, its result and whether it has ended.
    // A plain thread, so its end can be taken without waiting (pthread_tryjoin_np): on a busy
    // machine a helper may wait long for a processor between its last step and its exit.
    pthread_t fConnector{};
    bool fConnectorRuns = false;
    TPortFailure fOpenFailure;
    // Helper thread, then reader thread: bytes of a packet not yet whole, bytes not yet
    // written, the payloads of one read (decoded together) and the messages kept from before
    // receiving started.
    std::string fIn, fOut, fChunk;
    std::vector<std::string_view> fPayloads;
    std::vector<std::string> fEarly;
    std::size_t fEarlySize = 0;
    bool fDelivering = false;
    bool fOpen = false; // connected and subscribed
    TFramer fFramer;
    TClock::time_point fLastOut, fLastIn;
    TClock::time_point fPingSent;
    bool fPingPending = false;
    TReaderThread fThread;
};

class TMQTTPort : public TSKPort {
public:
    static constexpr const char* SetName = "SKMQTTPORT";
    static constexpr const char* DefaultHost = "localhost";
    static constexpr int DefaultPort = 1883;
    static constexpr const char* DefaultTopicIn = "skopra/in/#";
    static constexpr const char* DefaultTopicOut = "skopra/out";
    static constexpr int DefaultKeepAlive = 60;
    // The password in PasswordVariable goes only to the host named in HostVariable.
    static constexpr const char* PasswordVariable = "SKOPRA_MQTT_PASSWORD";
    static constexpr const char* HostVariable = "SKOPRA_MQTT_HOST";
    static constexpr std::chrono::milliseconds ConnectTimeout{3000};
    static constexpr std::size_t MaxText = 255;

    TMQTTPort();
    ~TMQTTPort() override;

    static TMQTTPort* AddMQTTPort() { return new TMQTTPort; }
    // Its project-file set (SetName), once at start-up.
    static void BuildFileSet();
    // Asks the user for the password of user at host (user-interface thread); false if the
    // user declined. Installed by the interface page; without it no password is asked for.
    static std::function<bool(const TMQTTPort& port, std::string& password)> AskPassword;
    // Asks the user whether the password may go to a host other than this computer without
    // TLS (user-interface thread); false: it is not sent. Without it, it is never sent so.
    static std::function<bool(const TMQTTPort& port)> ConfirmClearText;
    // Forgets the passwords given in this session and the leave to send them in clear text.
    static void ForgetPasswords();
    // Names this computer: "localhost", 127.0.0.0/8 or ::1.
    static bool IsLoopback(const std::string& host);

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    bool IsLost() const override;
    bool DeviceGone() const override { return fThread && fThread->Lost(); }
    void GetDescription(std::string& text) const override;
    const char* FileSetName() const override { return SetName; }

    // Setters keep what the protocol accepts; other values are ignored (texts are cut).
    const std::string& Host() const { return fHost; }
    void SetHost(const std::string& host) { fHost = host.substr(0, MaxText); }
    int BrokerPort() const { return fBrokerPort; }
    void SetBrokerPort(int port) {
        if (port >= 1 && port <= 65535)
            fBrokerPort = port;
    }
    // Empty: one is made up for each connection.
    const std::string& ClientId() const { return fClientId; }
    void SetClientId(const std::string& id) { fClientId = id.substr(0, MaxText); }
    const std::string& TopicIn() const { return fTopicIn; }
    void SetTopicIn(const std::string& topic) { fTopicIn = topic.substr(0, MaxText); }
    const std::string& TopicOut() const { return fTopicOut; }
    void SetTopicOut(const std::string& topic) { fTopicOut = topic.substr(0, MaxText); }
    int QoS() const { return fQoS; }
    void SetQoS(int qos) {
        if (qos == 0 || qos == 1)
            fQoS = qos;
    }
    // Seconds, 5 to 65535.
    int KeepAlive() const { return fKeepAlive; }
    void SetKeepAlive(int seconds) {
        if (seconds >= 5 && seconds <= 65535)
            fKeepAlive = seconds;
    }
    // Empty: no user name, no password.
    const std::string& User() const { return fUser; }
    void SetUser(const std::string& user) { fUser = user.substr(0, MaxText); }
    bool UseTLS() const { return fUseTLS; }
    void SetUseTLS(bool on) { fUseTLS = on; }
    const std::string& CAFile() const { return fCAFile; }
    void SetCAFile(const std::string& file) { fCAFile = file; }
    // The client's own certificate and its key for brokers that ask for one (PEM files; the
    // key may also be in the certificate file). Only the file names are kept.
    const std::string& CertFile() const { return fCertFile; }
    void SetCertFile(const std::string& file) { fCertFile = file; }
    const std::string& KeyFile() const { return fKeyFile; }
    void SetKeyFile(const std::string& file) { fKeyFile = file; }

    TMQTTThread* Thread() const { return fThread.get(); }
    // The password for the connection being made; set by Connect.
    const std::string& Password() const { return fPassword; }

protected:
    friend class TMQTTThread; // writes the queued commands
    // The broker answers again; the password of the session is used, nobody is asked. Each
    // call looks at the attempt the one before started and starts the next: nothing waits.
    bool Reopen() override;

private:
    std::string SessionKey() const;
    bool FindPassword(bool mayAsk);
    TMQTTSession MakeSession() const;
    void TakeLostReason();

    std::string fHost = DefaultHost;
    int fBrokerPort = DefaultPort;
    std::string fClientId;
    std::string fTopicIn = DefaultTopicIn;
    std::string fTopicOut = DefaultTopicOut;
    int fQoS = 0;
    int fKeepAlive = DefaultKeepAlive;
    std::string fUser;
    bool fUseTLS = false;
    std::string fCAFile, fCertFile, fKeyFile;
    std::string fPassword;
    std::unique_ptr<TMQTTThread> fThread;
    std::unique_ptr<TMQTTThread> fReturning; // a reconnection under way
};

} // namespace skopra
