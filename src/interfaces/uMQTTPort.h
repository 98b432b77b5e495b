#pragma once
// A message broker as an interface: the program subscribes to a topic filter and every message
// it receives there is one packet of commands, framed afresh as a UDP datagram is; every sent
// command is published as one message on the output topic. The password is never stored: it
// comes from SKOPRA_MQTT_PASSWORD or is asked for when connecting and kept for the session.

#include "uPorts.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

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
} // namespace umqttport

class TMQTTPort;

// The broker connection of one open MQTT interface, from Connect to Disconnect. Its network
// loop runs on a reader thread of its own; messages are decoded there once Start was called.
class TMQTTThread {
public:
    static constexpr const char* ThreadName = "skopra-mqtt";
    explicit TMQTTThread(TMQTTPort& port);
    ~TMQTTThread(); // ends the loop, says goodbye to the broker, frees the client

    // Connects and subscribes, waiting at most ConnectTimeout for the broker's answers; false
    // (with the reason in failure) if the broker cannot be reached or refuses.
    bool Open(TPortFailure& failure);
    void Start() { fDeliver.store(true, std::memory_order_release); }
    void StopReading() { fThread.Stop(); }
    void Send(std::string_view text);
    // The broker connection broke after it was set up.
    bool Lost() const { return fLost.load(std::memory_order_acquire); }

private:
    enum class TState { Pending, Ready, Failed };
    void Execute();
    void DecodeInbox();
    void Wake();
    void Finish(TState state, const TResString* reason = nullptr, std::string detail = {});
    static void OnConnect(mosquitto*, void* obj, int rc);
    static void OnSubscribe(mosquitto*, void* obj, int mid, int count, const int* granted);
    static void OnMessage(mosquitto*, void* obj, const mosquitto_message* msg);
    static void OnDisconnect(mosquitto*, void* obj, int rc);

    TMQTTPort& fPort;
    mosquitto* fMosq = nullptr;
    int fWakeFd = -1;
    std::atomic<bool> fDeliver{false};
    std::atomic<bool> fLost{false};
    // Reader thread only: the messages of one read burst, decoded together.
    TFramer fFramer;
    std::string fInbox;
    std::vector<std::size_t> fInboxSizes;
    // Open waits for the broker's answers.
    std::mutex fStateLock;
    std::condition_variable fStateChanged;
    TState fState = TState::Pending;
    TPortFailure fStateFailure;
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

    // Setters keep what the client library accepts; other values are ignored (texts are cut).
    const std::string& Host() const { return fHost; }
    void SetHost(const std::string& host) { fHost = host.substr(0, MaxText); }
    int BrokerPort() const { return fBrokerPort; }
    void SetBrokerPort(int port) {
        if (port >= 1 && port <= 65535)
            fBrokerPort = port;
    }
    // Empty: the client library makes one up.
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
    // Seconds; the client library takes 5 to 65535.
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
