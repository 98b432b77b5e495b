#include "uMQTTPort.h"

#include "uMQTTCodec.h"
#include "uMQTTLink.h"
#include "uTrace.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>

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

TMQTTThread::TMQTTThread(TMQTTPort& port) : fPort(port), fWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TMQTTThread::~TMQTTThread() {
    fThread.Stop();
    if (fOpen && !fLost.load(std::memory_order_acquire)) {
        // A polite end, so the broker does not wait for the keep-alive to notice; the socket
        // is non-blocking, so this never waits.
        mqtt::AppendDisconnect(fOut);
        Flush();
    }
    if (fWakeFd >= 0)
        ::close(fWakeFd);
}

void TMQTTThread::MarkLost(const char* why) {
    SK_TRACE("MQTT: connection lost;", why);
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

bool TMQTTThread::Await(std::uint8_t type, std::string& body, TClock::time_point deadline, TPortFailure& failure) {
    const std::string where = fPort.Host() + ":" + std::to_string(fPort.BrokerPort());
    char buf[4096];
    for (;;) {
        if (!Flush()) {
            failure.Set(umqttport::sreasonunreachable, where + ": " + std::strerror(errno));
            return false;
        }
        mqtt::TPacket packet;
        std::size_t used = 0;
        const mqtt::TCut cut = mqtt::CutPacket(fIn.data(), fIn.size(), packet, used);
        if (cut == mqtt::TCut::Broken) {
            failure.Set(umqttport::sreasonrefused, where);
            return false;
        }
        if (cut == mqtt::TCut::Packet) {
            const bool wanted = packet.Type == type;
            if (wanted)
                body.assign(packet.Body);
            fIn.erase(0, used);
            if (wanted)
                return true;
            continue;
        }
        if (!fLink->Buffered() && !fLink->Await(!fOut.empty() || fLink->WantsWrite(), deadline)) {
            failure.Set(umqttport::sreasontimeout, where);
            return false;
        }
        const long n = fLink->Read(buf, sizeof buf);
        if (n < 0) {
            failure.Set(umqttport::sreasonunreachable, where + ": connection closed by the broker");
            return false;
        }
        fIn.append(buf, std::size_t(n));
    }
}

bool TMQTTThread::Open(TPortFailure& failure) {
    if (!fThread.Valid() || fWakeFd < 0) {
        failure.SetErrno(errno);
        return false;
    }
    if (!mqtt::ValidFilter(fPort.TopicIn())) {
        failure.Set(umqttport::sreasonsettings, fPort.TopicIn());
        return false;
    }
    if (!mqtt::ValidTopic(fPort.TopicOut())) {
        failure.Set(umqttport::sreasonsettings, fPort.TopicOut());
        return false;
    }
    const auto deadline = TClock::now() + fPort.AnswerTimeout();
    fLink = std::make_unique<TMQTTLink>();
    if (!fLink->Open(fPort.Host(), fPort.BrokerPort(), fPort.UseTLS(), fPort.CAFile(), deadline, failure)) {
        SK_TRACE("MQTT: connect failed;", failure.Detail);
        return false;
    }
    const std::string id = fPort.ClientId().empty() ? MakeClientId() : fPort.ClientId();
    mqtt::AppendConnect(fOut, {id, fPort.User(), fPort.Password(), !fPort.User().empty(), fPort.KeepAlive()});
    std::string answer;
    if (!Await(mqtt::kConnAck, answer, deadline, failure))
        return false;
    const int code = answer.size() >= 2 ? static_cast<unsigned char>(answer[1]) : 255;
    if (code != 0) {
        // 4: bad user name or password, 5: not authorised.
        failure.Set(code == 4 || code == 5 ? umqttport::sreasonnotauthorised : umqttport::sreasonrefused,
                    mqtt::ConnAckText(code));
        return false;
    }
    mqtt::AppendSubscribe(fOut, ++fNextId, fPort.TopicIn(), fPort.QoS());
    if (!Await(mqtt::kSubAck, answer, deadline, failure))
        return false;
    if (answer.size() < 3 || static_cast<unsigned char>(answer[2]) > 2) {
        failure.Set(umqttport::sreasonsubscribe, fPort.TopicIn());
        return false;
    }
    SK_TRACE("MQTT: connected");
    fOpen = true;
    fThread.Start([this] { Execute(); });
    return true;
}

void TMQTTThread::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fWakeFd, &one, sizeof one);
}

std::size_t TMQTTThread::HandlePackets(const char* data, std::size_t size, bool& broken) {
    const bool deliver = fDeliver.load(std::memory_order_acquire);
    std::size_t at = 0;
    for (;;) {
        mqtt::TPacket packet;
        std::size_t used = 0;
        const mqtt::TCut cut = mqtt::CutPacket(data + at, size - at, packet, used);
        if (cut != mqtt::TCut::Packet) {
            broken = cut == mqtt::TCut::Broken;
            return at;
        }
        at += used;
        if (packet.Type == mqtt::kPingResp) {
            fPingPending = false;
        } else if (packet.Type == mqtt::kPublish) {
            mqtt::TPublish publish;
            if (!mqtt::ReadPublish(packet, publish)) {
                broken = true;
                return at;
            }
            if (publish.QoS == 1)
                mqtt::AppendPubAck(fOut, publish.Id);
            if (deliver && !publish.Payload.empty())
                fPayloads.push_back(publish.Payload);
        }
    }
}

bool TMQTTThread::ReadAvailable() {
    // A burst ends after a bound, so the keep-alive and a stop request are still seen.
    constexpr int MaxReads = 64;
    std::string& chunk = fChunk;
    chunk.resize(ReadChunk);
    for (int reads = 0; reads < MaxReads && !fThread.StopRequested(); ++reads) {
        const long n = fLink->Read(chunk.data(), chunk.size());
        if (n < 0) {
            MarkLost("stream ended");
            return false;
        }
        if (n == 0)
            break;
        // Whole packets are handled where they were read; only a packet cut by the end of the
        // read is kept for the next one.
        const bool joined = !fIn.empty();
        if (joined)
            fIn.append(chunk.data(), std::size_t(n));
        const char* data = joined ? fIn.data() : chunk.data();
        const std::size_t size = joined ? fIn.size() : std::size_t(n);
        bool broken = false;
        const std::size_t used = HandlePackets(data, size, broken);
        if (!fPayloads.empty()) {
            // Decoded under one lock for the whole read.
            std::lock_guard guard(Terminal->Lock);
            for (const std::string_view payload : fPayloads)
                fPort.ScanPacket(fFramer, payload.data(), payload.size());
        }
        fPayloads.clear();
        if (broken) {
            MarkLost("malformed packet");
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
    const auto keepAlive = std::chrono::seconds(fPort.KeepAlive());
    fLastOut = TClock::now();
    // Packets that came with the broker's last answer while connecting.
    bool broken = false;
    fIn.erase(0, HandlePackets(fIn.data(), fIn.size(), broken));
    if (broken)
        MarkLost("malformed packet");
    while (!fThread.StopRequested()) {
        const bool open = !fLost.load(std::memory_order_relaxed);
        {
            std::lock_guard l(fQueueLock);
            fOut += fQueued;
            fQueued.clear();
        }
        int timeout = -1; // once the connection is gone only the stop request is awaited
        if (open) {
            const auto now = TClock::now();
            if (fPingPending && now - fPingSent >= keepAlive) {
                MarkLost("no answer to the keep-alive");
                continue;
            }
            if (!fPingPending && now - fLastOut >= keepAlive) {
                mqtt::AppendPingReq(fOut);
                fPingSent = now;
                fPingPending = true;
            }
            if (!Flush()) {
                MarkLost("write failed");
                continue;
            }
            const auto due = fPingPending ? fPingSent + keepAlive : fLastOut + keepAlive;
            timeout = fLink->Buffered() ? 0
                                        : int(std::clamp<long long>(
                                              std::chrono::ceil<std::chrono::milliseconds>(due - now).count(), 1, 1000));
        }
        pollfd fds[3] = {{fThread.StopFd(), POLLIN, 0}, {fWakeFd, POLLIN, 0}, {open ? fLink->Fd() : -1, POLLIN, 0}};
        if (open && (!fOut.empty() || fLink->WantsWrite()))
            fds[2].events |= POLLOUT;
        if (::poll(fds, open ? 3 : 1, timeout) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fThread.StopRequested())
            break;
        if (fds[1].revents) {
            std::uint64_t count;
            [[maybe_unused]] const auto n = ::read(fWakeFd, &count, sizeof count);
        }
        if (open && ((fds[2].revents & (POLLIN | POLLHUP | POLLERR)) || fLink->Buffered() || fLink->WantsWrite()) &&
            ReadAvailable())
            // Messages from a busy broker arrive a few at a time; waking for each handful costs
            // more than handling them. A short rest lets them gather into one read.
            fThread.WaitForStop(GatherTime);
    }
    SK_TRACE("Thread ended");
}

void TMQTTThread::Send(std::string_view text) {
    if (fThread.StopRequested() || !fLink || fLost.load(std::memory_order_acquire))
        return;
    {
        std::lock_guard l(fQueueLock);
        if (++fNextId == 0)
            ++fNextId; // 0 is no packet id
        mqtt::AppendPublish(fQueued, fPort.TopicOut(), text, fPort.QoS(), fNextId);
    }
    Wake();
}

TMQTTPort::TMQTTPort() { CreateBox(TPortPageHooks::kMQTT); }

TMQTTPort::~TMQTTPort() { Disconnect(); }

std::string TMQTTPort::SessionKey() const { return fUser + "@" + fHost + ":" + std::to_string(fBrokerPort); }

void TMQTTPort::ForgetPasswords() { SessionPasswords().clear(); }

bool TMQTTPort::FindPassword(bool mayAsk) {
    fPassword.clear();
    if (fUser.empty())
        return true;
    if (const char* env = std::getenv(PasswordVariable)) {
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

void TMQTTPort::Connect() {
    if (Connected()) {
        SK_TRACE("MQTT: Verbindung ist bereits vorhanden");
        return;
    }
    fFailure.Clear();
    bool ok = false;
    if (!FindPassword(true)) {
        fFailure.Set(umqttport::sreasonnopassword, fUser);
    } else {
        fThread = std::make_unique<TMQTTThread>(*this);
        ok = fThread->Open(fFailure);
        // A refused password is asked for again next time.
        if (!ok && fFailure.Reason == &umqttport::sreasonnotauthorised)
            SessionPasswords().erase(SessionKey());
    }
    SetConnected(ok);
    TSKPort::Connect();
}

bool TMQTTPort::Reopen() {
    if (!FindPassword(false)) {
        fFailure.Set(umqttport::sreasonnopassword, fUser);
        return false;
    }
    fRetrying = true;
    const bool ok = ReopenReader(fThread, *this);
    fRetrying = false;
    return ok;
}

void TMQTTPort::Disconnect() { CloseReader(fThread); }

void TMQTTPort::StartReceiving() {
    if (fThread && Connected())
        fThread->Start();
}

bool TMQTTPort::IsLost() const { return fThread && fThread->Lost() && Terminal && Terminal->IsConnected(); }

void TMQTTPort::Send(std::string_view text) {
    if (Connected() && fThread)
        fThread->Send(text);
}

void TMQTTPort::GetDescription(std::string& text) const {
    text = "MQTT " + fHost + " /" + std::to_string(fBrokerPort);
}

} // namespace skopra
