#pragma once
// A message broker as an interface: the program subscribes to a topic filter and every message
// it receives there is one packet of commands, framed afresh as a UDP datagram is; every sent
// command is published as one message on the output topic. The password is never stored: it
// comes from SKOPRA_MQTT_PASSWORD or is asked for when connecting and kept for the session.

#include "uPorts.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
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
} // namespace umqttport

class TMQTTPort;
class TMQTTLink;

// The broker connection of one open MQTT interface, from Connect to Disconnect. Its network
// loop runs on a reader thread of its own; messages are decoded there once Start was called.
class TMQTTThread {
public:
    static constexpr const char* ThreadName = "skopra-mqtt";
    explicit TMQTTThread(TMQTTPort& port);
    ~TMQTTThread(); // ends the loop, says goodbye to the broker, closes the connection

    // Connects and subscribes, waiting at most the port's answer time for the broker; false
    // (with the reason in failure) if the broker cannot be reached or refuses.
    bool Open(TPortFailure& failure);
    void Start() { fDeliver.store(true, std::memory_order_release); }
    void StopReading() { fThread.Stop(); }
    void Send(std::string_view text);
    // The broker connection broke after it was set up.
    bool Lost() const { return fLost.load(std::memory_order_acquire); }

private:
    using TClock = std::chrono::steady_clock;
    // Reads whatever arrived and handles every whole packet in it; false once the stream broke.
    bool ReadAvailable();
    // Handles the packets at the front of data; returns the bytes they took.
    std::size_t HandlePackets(const char* data, std::size_t size, bool& broken);
    // Writes what is waiting to go out, as far as the socket takes it; false once it broke.
    bool Flush();
    // Writes out and reads until a packet of the given type came, within the deadline.
    bool Await(std::uint8_t type, std::string& body, TClock::time_point deadline, TPortFailure& failure);
    void Execute();
    void Wake();
    void MarkLost(const char* why);

    TMQTTPort& fPort;
    std::unique_ptr<TMQTTLink> fLink;
    int fWakeFd = -1;
    std::atomic<bool> fDeliver{false};
    std::atomic<bool> fLost{false};
    // Reader thread only (Open before it starts): bytes of a packet not yet whole, bytes not
    // yet written, and the payloads of one read, decoded together.
    std::string fIn, fOut, fChunk;
    std::vector<std::string_view> fPayloads;
    bool fOpen = false; // connected and subscribed
    TFramer fFramer;
    TClock::time_point fLastOut;
    TClock::time_point fPingSent;
    bool fPingPending = false;
    // Messages published from other threads, taken over by the reader thread.
    std::mutex fQueueLock;
    std::string fQueued;
    std::uint16_t fNextId = 0;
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
    static constexpr const char* PasswordVariable = "SKOPRA_MQTT_PASSWORD";
    static constexpr std::chrono::milliseconds ConnectTimeout{3000};
    // A retry of a lost broker runs on the user-interface thread every second: a broker that
    // takes the connection but never answers must not hold the window for long.
    static constexpr std::chrono::milliseconds RetryTimeout{400};
    std::chrono::milliseconds AnswerTimeout() const { return fRetrying ? RetryTimeout : ConnectTimeout; }
    static constexpr std::size_t MaxText = 255;

    TMQTTPort();
    ~TMQTTPort() override;

    static TMQTTPort* AddMQTTPort() { return new TMQTTPort; }
    // Asks the user for the password of user at host (user-interface thread); false if the
    // user declined. Installed by the interface page; without it no password is asked for.
    static std::function<bool(const TMQTTPort& port, std::string& password)> AskPassword;
    // Forgets the passwords given in this session.
    static void ForgetPasswords();

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    bool IsLost() const override;
    bool DeviceGone() const override { return fThread && fThread->Lost(); }
    void Send(std::string_view text) override;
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

    TMQTTThread* Thread() const { return fThread.get(); }
    // The password for the connection being made; set by Connect.
    const std::string& Password() const { return fPassword; }

protected:
    // The broker answers again; the password of the session is used, nobody is asked.
    bool Reopen() override;

private:
    bool fRetrying = false;
    std::string SessionKey() const;
    bool FindPassword(bool mayAsk);

    std::string fHost = DefaultHost;
    int fBrokerPort = DefaultPort;
    std::string fClientId;
    std::string fTopicIn = DefaultTopicIn;
    std::string fTopicOut = DefaultTopicOut;
    int fQoS = 0;
    int fKeepAlive = DefaultKeepAlive;
    std::string fUser;
    bool fUseTLS = false;
    std::string fCAFile;
    std::string fPassword;
    std::unique_ptr<TMQTTThread> fThread;
};

} // namespace skopra
