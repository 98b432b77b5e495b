#include "uMQTTPort.h"

#include "uPortKinds.h"
#include "uMQTTCodec.h"
#include "uMQTTLink.h"
#include "uTrace.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>

namespace skopra {

namespace {

// Passwords given in this session, by user, host and port; never written anywhere.
std::map<std::string, std::string>& SessionPasswords() {
    static std::map<std::string, std::string> map;
    return map;
}

// A client id of our own for a connection that has none set: the broker drops an older
// connection with the same id, so each one is new.
std::string MakeClientId() {
    static const char digits[] = "0123456789abcdef";
    std::random_device random;
    std::string id = "skopra-";
    for (int i = 0; i < 16; ++i)
        id.push_back(digits[random() % 16]);
    return id;
}

// Reads of at most this size; a busy broker fills it with hundreds of messages.
constexpr std::size_t ReadChunk = 64 * 1024;
// After a read, messages gather this long before the next; adds at most this to their way.
constexpr std::chrono::milliseconds GatherTime{1};

} // namespace

std::function<bool(const TMQTTPort& port, std::string& password)> TMQTTPort::AskPassword;
std::function<bool(const TMQTTPort& port)> TMQTTPort::ConfirmClearText;

TMQTTThread::TMQTTThread(TMQTTPort& port) : fPort(port) {}

TMQTTThread::~TMQTTThread() {
    // The stop descriptor also ends every wait of the connect.
    fThread.Stop();
    if (fConnectorRuns)
        ::pthread_join(fConnector, nullptr);
    if (fOpen && !fLost.load(std::memory_order_acquire)) {
        // A polite end, so the broker does not wait for the keep-alive to notice; the socket
        // is non-blocking, so this never waits.
        mqtt::AppendDisconnect(fOut);
        Flush();
    }
}

void TMQTTThread::StopReading() { fThread.Stop(); }

void TMQTTThread::MarkLost(const TResString& reason, std::string detail) {
    SK_TRACE("MQTT: connection lost;", detail);
    fLostReason.Set(reason, std::move(detail));
    fLost.store(true, std::memory_order_release);
}

bool TMQTTThread::Flush() {
    std::size_t done = 0;
    while (done < fOut.size()) {
        const long n = fLink->Write(fOut.data() + done, fOut.size() - done);
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += std::size_t(n);
    }
    if (done > 0) {
        fOut.erase(0, done);
        fLastOut = TClock::now();
    }
    return true;
}

bool TMQTTThread::Handle(const mqtt::TPacket& packet) {
    switch (packet.Type) {
    case mqtt::kPingResp:
        fPingPending = false;
        return true;
    case mqtt::kPubAck: // messages go out at QoS 0; a stray acknowledgement does no harm
        return true;
    case mqtt::kPublish: {
        mqtt::TPublish publish;
        mqtt::ReadPublish(packet, publish); // FromBroker has read it once
        if (publish.QoS == 1)
            mqtt::AppendPubAck(fOut, publish.Id);
        if (publish.Payload.empty())
            return true;
        if (fDelivering) {
            fPayloads.push_back(publish.Payload);
        } else if (fEarlySize + publish.Payload.size() <= TMQTTThread::MaxEarly) {
            // Retained messages come before the SUBACK; the device's last word is worth keeping.
            fEarly.emplace_back(publish.Payload);
            fEarlySize += publish.Payload.size();
        }
        return true;
    }
    default: // a second CONNACK or SUBACK
        return false;
    }
}

bool TMQTTThread::Await(std::uint8_t type, std::string& body, TClock::time_point deadline, TPortFailure& failure) {
    const std::string where = fSession.Host + ":" + std::to_string(fSession.Port);
    const bool first = type == mqtt::kConnAck;
    char buf[4096];
    for (;;) {
        // The clock on every turn: a broker that keeps sending never lets the wait below time out.
        if (TClock::now() >= deadline || fThread.StopRequested()) {
            failure.Set(umqttport::sreasontimeout, where);
            return false;
        }
        if (!Flush()) {
            failure.Set(umqttport::sreasonunreachable, where + ": " + std::strerror(errno));
            return false;
        }
        if (!fIn.empty()) {
            // The first packet of a broker is its CONNACK; anything else, and any byte no broker
            // sends, is some other service on the broker's port.
            const auto head = static_cast<std::uint8_t>(fIn[0]);
            if (!mqtt::BrokerHeader(head) || (first && head != mqtt::kConnAck << 4)) {
                failure.Set(umqttport::sreasonnotmqtt, where);
                return false;
            }
        }
        mqtt::TPacket packet;
        std::size_t used = 0;
        const mqtt::TCut cut = mqtt::CutPacket(fIn.data(), fIn.size(), packet, used);
        if (cut == mqtt::TCut::Broken) {
            failure.Set(umqttport::sreasonnotmqtt, where + ": packet length");
            return false;
        }
        if (cut == mqtt::TCut::Packet) {
            if (!mqtt::FromBroker(packet) || (packet.Type != type && !Handle(packet))) {
                failure.Set(umqttport::sreasonnotmqtt, where);
                return false;
            }
            const bool wanted = packet.Type == type;
            if (wanted)
                body.assign(packet.Body);
            fIn.erase(0, used);
            if (wanted)
                return true;
            continue;
        }
        if (!fLink->Buffered() &&
            !fLink->Await((!fOut.empty() && !fLink->WriteWantsRead()) || fLink->WantsWrite(), deadline))
            continue; // the clock or the stop request ends it above
        const long n = fLink->Read(buf, sizeof buf);
        if (n < 0) {
            failure.Set(umqttport::sreasonunreachable, where + ": connection closed by the broker");
            return false;
        }
        fIn.append(buf, std::size_t(n));
    }
}

void TMQTTThread::BeginOpen(TMQTTSession session) {
    fSession = std::move(session);
    fConnectorRuns = ::pthread_create(
                         &fConnector, nullptr,
                         [](void* self) -> void* {
                             static_cast<TMQTTThread*>(self)->Connect();
                             return nullptr;
                         },
                         this) == 0;
    if (!fConnectorRuns)
        fOpenFailure.SetErrno(EAGAIN);
}

void TMQTTThread::Connect() {
    ::pthread_setname_np(::pthread_self(), "skopra-mqtt-con");
    TPortFailure failure;
    if (!ConnectAndSubscribe(failure))
        SK_TRACE("MQTT: connect failed;", failure.Detail);
    fOpenFailure = std::move(failure);
}

bool TMQTTThread::FinishOpen(TPortFailure& failure) {
    if (fConnectorRuns)
        ::pthread_join(fConnector, nullptr);
    fConnectorRuns = false;
    if (fOpenFailure) {
        failure = fOpenFailure;
        return false;
    }
    return true;
}

bool TMQTTThread::OpenEnded() {
    if (fConnectorRuns && ::pthread_tryjoin_np(fConnector, nullptr) == 0)
        fConnectorRuns = false;
    return !fConnectorRuns;
}

bool TMQTTThread::Open(TMQTTSession session, TPortFailure& failure) {
    BeginOpen(std::move(session));
    AwaitOnWindowThread([this] { return OpenEnded(); });
    return FinishOpen(failure);
}

bool TMQTTThread::ConnectAndSubscribe(TPortFailure& failure) {
    if (!fThread.Valid() || fPort.SendWakeFd() < 0) {
        failure.SetErrno(errno);
        return false;
    }
    if (!mqtt::ValidFilter(fSession.TopicIn)) {
        failure.Set(umqttport::sreasonsettings, fSession.TopicIn);
        return false;
    }
    if (!mqtt::ValidTopic(fSession.TopicOut)) {
        failure.Set(umqttport::sreasonsettings, fSession.TopicOut);
        return false;
    }
    const auto deadline = TClock::now() + fSession.AnswerTime;
    fLink = std::make_unique<TMQTTLink>();
    fLink->SetCancel(fThread.StopFd());
    fLink->SetClientCertificate(fSession.CertFile, fSession.KeyFile);
    if (!fLink->Open(fSession.Host, fSession.Port, fSession.TLS, fSession.CAFile, deadline, failure))
        return false;
    const std::string id = fSession.ClientId.empty() ? MakeClientId() : fSession.ClientId;
    mqtt::AppendConnect(fOut, {id, fSession.User, fSession.Password, !fSession.User.empty(), fSession.KeepAlive});
    std::string answer;
    if (!Await(mqtt::kConnAck, answer, deadline, failure))
        return false;
    const int code = static_cast<unsigned char>(answer[1]);
    if (code != 0) {
        // 4: bad user name or password, 5: not authorised.
        failure.Set(code == 4 || code == 5 ? umqttport::sreasonnotauthorised : umqttport::sreasonrefused,
                    mqtt::ConnAckText(code));
        return false;
    }
    constexpr std::uint16_t SubscribeId = 1;
    mqtt::AppendSubscribe(fOut, SubscribeId, fSession.TopicIn, fSession.QoS);
    if (!Await(mqtt::kSubAck, answer, deadline, failure))
        return false;
    if (static_cast<unsigned char>(answer[2]) > 2) {
        failure.Set(umqttport::sreasonsubscribe, fSession.TopicIn);
        return false;
    }
    if (((static_cast<unsigned char>(answer[0]) << 8) | static_cast<unsigned char>(answer[1])) != SubscribeId) {
        failure.Set(umqttport::sreasonnotmqtt, fSession.Host);
        return false;
    }
    SK_TRACE("MQTT: connected");
    fOpen = true;
    return true;
}

void TMQTTThread::Start() {
    if (fOpen)
        fThread.Start([this] { Execute(); });
}

std::size_t TMQTTThread::HandlePackets(const char* data, std::size_t size, TPortFailure& failure) {
    std::size_t at = 0;
    for (;;) {
        mqtt::TPacket packet;
        std::size_t used = 0;
        const mqtt::TCut cut = mqtt::CutPacket(data + at, size - at, packet, used);
        if (cut == mqtt::TCut::Broken) {
            failure.Set(umqttport::sreasonnotmqtt, "packet length");
            return at;
        }
        if (cut == mqtt::TCut::NeedMore) {
            if (at < size && !mqtt::BrokerHeader(static_cast<std::uint8_t>(data[at])))
                failure.Set(umqttport::sreasonnotmqtt, "packet type");
            return at;
        }
        if (!mqtt::FromBroker(packet) || !Handle(packet)) {
            failure.Set(umqttport::sreasonnotmqtt, "packet type " + std::to_string(packet.Type));
            return at;
        }
        at += used;
    }
}

void TMQTTThread::DecodePayloads() {
    if (!fPayloads.empty()) {
        // Decoded under one lock for the whole read.
        std::lock_guard guard(Terminal->Lock);
        for (const std::string_view payload : fPayloads)
            fPort.ScanPacket(fFramer, payload.data(), payload.size());
    }
    fPayloads.clear();
}

bool TMQTTThread::ReadAvailable() {
    // A burst ends after a bound, so the keep-alive and a stop request are still seen.
    constexpr int MaxReads = 64;
    std::string& chunk = fChunk;
    chunk.resize(ReadChunk);
    for (int reads = 0; reads < MaxReads && !fThread.StopRequested(); ++reads) {
        const long n = fLink->Read(chunk.data(), chunk.size());
        if (n < 0) {
            MarkLost(umqttport::sreasonunreachable, "stream ended");
            return false;
        }
        if (n == 0)
            break;
        fLastIn = TClock::now();
        // Whole packets are handled where they were read; only a packet cut by the end of the
        // read is kept for the next one.
        const bool joined = !fIn.empty();
        if (joined)
            fIn.append(chunk.data(), std::size_t(n));
        const char* data = joined ? fIn.data() : chunk.data();
        const std::size_t size = joined ? fIn.size() : std::size_t(n);
        TPortFailure broken;
        const std::size_t used = HandlePackets(data, size, broken);
        DecodePayloads();
        if (broken) {
            MarkLost(*broken.Reason, broken.Detail);
            return false;
        }
        if (joined)
            fIn.erase(0, used);
        else
            fIn.assign(data + used, size - used);
        if (std::size_t(n) < chunk.size() && !fLink->Buffered())
            break;
    }
    return true;
}

void TMQTTThread::Execute() {
    SK_TRACE("Thread started");
    // Named, so its processor time can be found among the program's threads.
    ::pthread_setname_np(::pthread_self(), ThreadName);
    const auto keepAlive = std::chrono::seconds(fSession.KeepAlive);
    fLastOut = fLastIn = TClock::now();
    // The messages kept from before, then the packets that came with the broker's last answer.
    fDelivering = true;
    if (!fEarly.empty()) {
        for (const std::string& payload : fEarly)
            fPayloads.push_back(payload);
        DecodePayloads();
        fEarly.clear();
    }
    TPortFailure broken;
    fIn.erase(0, HandlePackets(fIn.data(), fIn.size(), broken));
    DecodePayloads();
    if (broken)
        MarkLost(*broken.Reason, broken.Detail);
    while (!fThread.StopRequested()) {
        const bool open = !fLost.load(std::memory_order_relaxed);
        int timeout = -1; // once the connection is gone only the stop request is awaited
        if (open) {
            const auto now = TClock::now();
            if (fPingPending && now - fPingSent >= keepAlive) {
                MarkLost(umqttport::sreasontimeout, "no answer to the keep-alive");
                continue;
            }
            // A ping also when nothing came in: a client that keeps sending to a broker that
            // stopped answering would never find out otherwise.
            if (!fPingPending && (now - fLastOut >= keepAlive || now - fLastIn >= keepAlive)) {
                mqtt::AppendPingReq(fOut);
                fPingSent = now;
                fPingPending = true;
            }
            if (!SendQueued()) {
                MarkLost(umqttport::sreasonunreachable, "write failed");
                continue;
            }
            const auto due = fPingPending ? fPingSent + keepAlive : std::min(fLastOut, fLastIn) + keepAlive;
            timeout = fLink->Buffered() ? 0
                                        : int(std::clamp<long long>(
                                              std::chrono::ceil<std::chrono::milliseconds>(due - now).count(), 1, 1000));
        }
        pollfd fds[3] = {{fThread.StopFd(), POLLIN, 0}, {fPort.SendWakeFd(), POLLIN, 0}, {open ? fLink->Fd() : -1, POLLIN, 0}};
        // A TLS write that waits for a read is retried after the read, not on writability.
        if (open && ((!fOut.empty() && !fLink->WriteWantsRead()) || fLink->WantsWrite()))
            fds[2].events |= POLLOUT;
        if (::poll(fds, open ? 3 : 1, timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fThread.StopRequested())
            break;
        if (open && ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) || fLink->Buffered() || fLink->WantsWrite()) &&
            ReadAvailable())
            // Messages from a busy broker arrive a few at a time; waking for each handful costs
            // more than handling them. A short rest lets them gather into one read.
            fThread.WaitForStop(GatherTime);
    }
    // Commands queued just before the end (a clock's command at connecting) still go out when
    // the broker takes them at once; closing must not swallow them.
    if (!fLost.load(std::memory_order_relaxed) && fPort.SendPending())
        SendQueued();
    SK_TRACE("Thread ended");
}

bool TMQTTThread::SendQueued() {
    // Commands become messages only while few wait for the socket: a broker that stops reading
    // fills the interface's queue, which drops the oldest, instead of this buffer.
    constexpr std::size_t MaxOut = 64 * 1024;
    for (;;) {
        fPort.WriteQueued([this](const char* data, std::size_t size) -> long {
            if (fOut.size() >= MaxOut)
                return 0;
            mqtt::AppendPublish(fOut, fSession.TopicOut, std::string_view(data, size), 0, 0);
            return long(size);
        });
        if (!Flush())
            return false;
        if (fOut.size() >= MaxOut || !fPort.SendPending())
            return true;
    }
}

TMQTTPort::TMQTTPort() : TSKPort(TSendQueue::TKind::Datagram) { CreateBox(); }

TMQTTPort::~TMQTTPort() { Disconnect(); }

std::string TMQTTPort::SessionKey() const { return fUser + "@" + fHost + ":" + std::to_string(fBrokerPort); }

namespace {
// The user@host:port of the passwords the user let go without TLS in this session.
std::set<std::string>& ClearTextAllowed() {
    static std::set<std::string> set;
    return set;
}

bool SameHost(std::string a, std::string b) {
    auto lower = [](std::string& s) { std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); }); };
    lower(a);
    lower(b);
    return a == b;
}
} // namespace

void TMQTTPort::ForgetPasswords() {
    SessionPasswords().clear();
    ClearTextAllowed().clear();
}

bool TMQTTPort::IsLoopback(const std::string& host) {
    in_addr a4;
    in6_addr a6;
    if (::inet_pton(AF_INET, host.c_str(), &a4) == 1)
        return (ntohl(a4.s_addr) >> 24) == 127;
    if (::inet_pton(AF_INET6, host.c_str(), &a6) == 1)
        return IN6_IS_ADDR_LOOPBACK(&a6);
    return SameHost(host, "localhost");
}

bool TMQTTPort::FindPassword(bool mayAsk) {
    fPassword.clear();
    if (fUser.empty())
        return true;
    const char* env = std::getenv(PasswordVariable);
    const char* envHost = std::getenv(HostVariable);
    // A project names its broker; the password in the environment is for one broker only.
    if (env && envHost && SameHost(envHost, fHost)) {
        fPassword = env;
        return true;
    }
    auto& session = SessionPasswords();
    if (auto it = session.find(SessionKey()); it != session.end()) {
        fPassword = it->second;
        return true;
    }
    if (!mayAsk || !AskPassword || !AskPassword(*this, fPassword))
        return false;
    session[SessionKey()] = fPassword;
    return true;
}

TMQTTSession TMQTTPort::MakeSession() const {
    TMQTTSession s;
    s.Host = fHost;
    s.Port = fBrokerPort;
    s.TLS = fUseTLS;
    s.CAFile = fCAFile;
    if (fUseTLS) {
        s.CertFile = fCertFile;
        s.KeyFile = fKeyFile;
    }
    s.ClientId = fClientId;
    s.User = fUser;
    s.Password = fPassword;
    s.KeepAlive = fKeepAlive;
    s.TopicIn = fTopicIn;
    s.TopicOut = fTopicOut;
    s.QoS = fQoS;
    s.AnswerTime = ConnectTimeout;
    return s;
}

void TMQTTPort::Connect() {
    if (Connected()) {
        SK_TRACE("MQTT: Verbindung ist bereits vorhanden");
        return;
    }
    fFailure.Clear();
    fReturning.reset();
    bool ok = false;
    if (!FindPassword(true)) {
        fFailure.Set(umqttport::sreasonnopassword, fUser);
    } else if (!fUser.empty() && !fUseTLS && !IsLoopback(fHost) && !ClearTextAllowed().contains(SessionKey()) &&
               !(ConfirmClearText && ConfirmClearText(*this))) {
        fFailure.Set(umqttport::sreasoncleartext, fHost);
    } else {
        if (!fUser.empty() && !fUseTLS && !IsLoopback(fHost))
            ClearTextAllowed().insert(SessionKey());
        fThread = std::make_unique<TMQTTThread>(*this);
        ok = fThread->Open(MakeSession(), fFailure);
        // A refused password is asked for again next time.
        if (!ok && fFailure.Reason == &umqttport::sreasonnotauthorised)
            SessionPasswords().erase(SessionKey());
    }
    SetConnected(ok);
    TSKPort::Connect();
}

bool TMQTTPort::Reopen() {
    if (fReturning && fReturning->OpenEnded()) {
        auto fresh = std::move(fReturning);
        TPortFailure failure;
        if (fresh->FinishOpen(failure)) {
            PutReaderInPlace(fThread, std::move(fresh));
            return true;
        }
        fFailure = std::move(failure);
    }
    if (!fReturning) {
        if (!FindPassword(false)) {
            fFailure.Set(umqttport::sreasonnopassword, fUser);
            return false;
        }
        fReturning = std::make_unique<TMQTTThread>(*this);
        fReturning->BeginOpen(MakeSession());
    }
    return false;
}

void TMQTTPort::TakeLostReason() {
    if (fThread && fThread->Lost() && fThread->LostReason())
        fFailure = fThread->LostReason();
}

void TMQTTPort::Disconnect() {
    TakeLostReason();
    fReturning.reset();
    CloseReader(fThread);
}

void TMQTTPort::StartReceiving() {
    if (fThread && Connected())
        fThread->Start();
}

bool TMQTTPort::IsLost() const { return fThread && fThread->Lost() && Terminal && Terminal->IsConnected(); }

void TMQTTPort::GetDescription(std::string& text) const {
    text = "MQTT " + fHost + " /" + std::to_string(fBrokerPort);
}

void TMQTTPort::BuildFileSet() {
    auto b = NewPortSet<TMQTTPort>();
    using P = TMQTTPort;
    using S = const std::string&;
    b.String("host", [](P& p) { return p.Host(); }, [](P& p, S v) { p.SetHost(v); });
    b.Integer("port", [](P& p) { return p.BrokerPort(); }, [](P& p, int v) { p.SetBrokerPort(v); });
    b.String("clientId", [](P& p) { return p.ClientId(); }, [](P& p, S v) { p.SetClientId(v); });
    b.String("topicIn", [](P& p) { return p.TopicIn(); }, [](P& p, S v) { p.SetTopicIn(v); });
    b.String("topicOut", [](P& p) { return p.TopicOut(); }, [](P& p, S v) { p.SetTopicOut(v); });
    b.Integer("qos", [](P& p) { return p.QoS(); }, [](P& p, int v) { p.SetQoS(v); });
    b.Integer("keepAlive", [](P& p) { return p.KeepAlive(); }, [](P& p, int v) { p.SetKeepAlive(v); });
    // The password never: it is asked for when connecting.
    b.String("user", [](P& p) { return p.User(); }, [](P& p, S v) { p.SetUser(v); });
    b.Bool("tls", [](P& p) { return p.UseTLS(); }, [](P& p, bool v) { p.SetUseTLS(v); });
    b.String("caFile", [](P& p) { return p.CAFile(); }, [](P& p, S v) { p.SetCAFile(v); });
    // File names only; a key itself never goes into the project.
    b.String("certFile", [](P& p) { return p.CertFile(); }, [](P& p, S v) { p.SetCertFile(v); });
    b.String("keyFile", [](P& p) { return p.KeyFile(); }, [](P& p, S v) { p.SetKeyFile(v); });
    PortFilterEntries(b);
    PortFormatEntries(b);
}

} // namespace skopra
