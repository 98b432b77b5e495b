#include "uMQTTPort.h"

#include "uTrace.h"

#include <mosquitto.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>

namespace skopra {

namespace {

// The library's global set-up, once for the process; its clean-up is left to the process end,
// as interfaces may be open until then.
void InitLibrary() {
    static const int once = mosquitto_lib_init();
    (void)once;
}

// Passwords given in this session, by user, host and port; never written anywhere.
std::map<std::string, std::string>& SessionPasswords() {
    static std::map<std::string, std::string> map;
    return map;
}

// The reason for a failed library call or a broken connection.
void SetLibraryFailure(TPortFailure& failure, int rc, int err) {
    switch (rc) {
    case MOSQ_ERR_ERRNO:
        failure.Set(umqttport::sreasonunreachable, std::strerror(err));
        return;
    case MOSQ_ERR_EAI:
    case MOSQ_ERR_NO_CONN:
    case MOSQ_ERR_CONN_LOST:
        failure.Set(umqttport::sreasonunreachable, mosquitto_strerror(rc));
        return;
    case MOSQ_ERR_TLS:
    case MOSQ_ERR_TLS_HANDSHAKE:
        failure.Set(umqttport::sreasontls, mosquitto_strerror(rc));
        return;
    case MOSQ_ERR_AUTH:
        failure.Set(umqttport::sreasonnotauthorised, mosquitto_strerror(rc));
        return;
    default:
        failure.Set(umqttport::sreasonrefused, mosquitto_strerror(rc));
        return;
    }
}

} // namespace

std::function<bool(const TMQTTPort& port, std::string& password)> TMQTTPort::AskPassword;

TMQTTThread::TMQTTThread(TMQTTPort& port) : fPort(port), fWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TMQTTThread::~TMQTTThread() {
    fThread.Stop();
    if (fMosq) {
        // A polite end, so the broker does not wait for the keep-alive to notice; the socket
        // is non-blocking, so this never waits.
        if (!fLost.load(std::memory_order_acquire) && mosquitto_disconnect(fMosq) == MOSQ_ERR_SUCCESS)
            mosquitto_loop_write(fMosq, 1);
        mosquitto_destroy(fMosq);
    }
    if (fWakeFd >= 0)
        ::close(fWakeFd);
}

void TMQTTThread::Finish(TState state, const TResString* reason, std::string detail) {
    {
        std::lock_guard l(fStateLock);
        if (fState != TState::Pending)
            return;
        fState = state;
        if (reason)
            fStateFailure.Set(*reason, std::move(detail));
    }
    fStateChanged.notify_all();
}

void TMQTTThread::OnConnect(mosquitto* mosq, void* obj, int rc) {
    auto* self = static_cast<TMQTTThread*>(obj);
    if (rc != 0) {
        // 4: bad user name or password, 5: not authorised.
        const bool auth = rc == 4 || rc == 5;
        self->Finish(TState::Failed, auth ? &umqttport::sreasonnotauthorised : &umqttport::sreasonrefused,
                     mosquitto_connack_string(rc));
        return;
    }
    const int src = mosquitto_subscribe(mosq, nullptr, self->fPort.TopicIn().c_str(), self->fPort.QoS());
    if (src != MOSQ_ERR_SUCCESS)
        self->Finish(TState::Failed, &umqttport::sreasonsubscribe, mosquitto_strerror(src));
}

void TMQTTThread::OnSubscribe(mosquitto*, void* obj, int, int count, const int* granted) {
    auto* self = static_cast<TMQTTThread*>(obj);
    if (count < 1 || granted[0] > 2)
        self->Finish(TState::Failed, &umqttport::sreasonsubscribe, self->fPort.TopicIn());
    else
        self->Finish(TState::Ready);
}

void TMQTTThread::OnMessage(mosquitto*, void* obj, const mosquitto_message* msg) {
    auto* self = static_cast<TMQTTThread*>(obj);
    if (!self->fDeliver.load(std::memory_order_acquire) || msg->payloadlen <= 0)
        return;
    // Decoded once the library is done: it holds its own locks here, and Terminal->Lock must
    // never be taken inside them (senders take it first, then the library's).
    self->fInbox.append(static_cast<const char*>(msg->payload), static_cast<std::size_t>(msg->payloadlen));
    self->fInboxSizes.push_back(static_cast<std::size_t>(msg->payloadlen));
}

void TMQTTThread::DecodeInbox() {
    if (fInboxSizes.empty())
        return;
    {
        std::lock_guard guard(Terminal->Lock);
        const char* p = fInbox.data();
        for (const std::size_t size : fInboxSizes) {
            fPort.ScanPacket(fFramer, p, size);
            p += size;
        }
    }
    fInbox.clear();
    fInboxSizes.clear();
}

void TMQTTThread::OnDisconnect(mosquitto*, void* obj, int rc) {
    auto* self = static_cast<TMQTTThread*>(obj);
    if (rc == 0)
        return; // our own goodbye
    bool ready;
    {
        std::lock_guard l(self->fStateLock);
        ready = self->fState == TState::Ready;
    }
    if (ready) {
        SK_TRACE("MQTT: connection lost");
        self->fLost.store(true, std::memory_order_release);
    } else {
        TPortFailure f;
        SetLibraryFailure(f, rc, errno);
        self->Finish(TState::Failed, f.Reason, f.Detail);
    }
}

bool TMQTTThread::Open(TPortFailure& failure) {
    if (!fThread.Valid() || fWakeFd < 0) {
        failure.SetErrno(errno);
        return false;
    }
    InitLibrary();
    const std::string& id = fPort.ClientId();
    fMosq = mosquitto_new(id.empty() ? nullptr : id.c_str(), true, this);
    if (!fMosq) {
        failure.Set(umqttport::sreasonsettings, std::strerror(errno));
        return false;
    }
    // Commands are published from other threads; the network loop here does all writing.
    mosquitto_threaded_set(fMosq, true);
    if (mosquitto_sub_topic_check(fPort.TopicIn().c_str()) != MOSQ_ERR_SUCCESS) {
        failure.Set(umqttport::sreasonsettings, fPort.TopicIn());
        return false;
    }
    if (mosquitto_pub_topic_check(fPort.TopicOut().c_str()) != MOSQ_ERR_SUCCESS) {
        failure.Set(umqttport::sreasonsettings, fPort.TopicOut());
        return false;
    }
    if (!fPort.User().empty() &&
        mosquitto_username_pw_set(fMosq, fPort.User().c_str(), fPort.Password().c_str()) != MOSQ_ERR_SUCCESS) {
        failure.Set(umqttport::sreasonsettings, fPort.User());
        return false;
    }
    if (fPort.UseTLS()) {
        const int rc = mosquitto_tls_set(fMosq, fPort.CAFile().empty() ? nullptr : fPort.CAFile().c_str(),
                                         fPort.CAFile().empty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr,
                                         nullptr);
        if (rc != MOSQ_ERR_SUCCESS) {
            failure.Set(umqttport::sreasontls, fPort.CAFile() + ": " + mosquitto_strerror(rc));
            return false;
        }
    }
    mosquitto_connect_callback_set(fMosq, &OnConnect);
    mosquitto_subscribe_callback_set(fMosq, &OnSubscribe);
    mosquitto_message_callback_set(fMosq, &OnMessage);
    mosquitto_disconnect_callback_set(fMosq, &OnDisconnect);

    // Non-blocking: the answers are awaited below with a deadline.
    errno = 0;
    const int rc = mosquitto_connect_async(fMosq, fPort.Host().c_str(), fPort.BrokerPort(), fPort.KeepAlive());
    if (rc != MOSQ_ERR_SUCCESS) {
        SetLibraryFailure(failure, rc, errno);
        failure.Detail = fPort.Host() + ":" + std::to_string(fPort.BrokerPort()) + ": " + failure.Detail;
        SK_TRACE("MQTT: connect failed;", failure.Detail);
        return false;
    }
    fThread.Start([this] { Execute(); });
    std::unique_lock l(fStateLock);
    if (!fStateChanged.wait_for(l, fPort.AnswerTimeout(), [this] { return fState != TState::Pending; })) {
        fState = TState::Failed;
        fStateFailure.Set(umqttport::sreasontimeout,
                          fPort.Host() + ":" + std::to_string(fPort.BrokerPort()));
    }
    if (fState == TState::Ready) {
        SK_TRACE("MQTT: connected");
        return true;
    }
    failure = fStateFailure;
    l.unlock();
    fThread.Stop();
    SK_TRACE("MQTT: connect failed;", failure.Detail);
    return false;
}

void TMQTTThread::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(fWakeFd, &one, sizeof one);
}

void TMQTTThread::Execute() {
    SK_TRACE("Thread started");
    // Named, so its processor time can be found among the program's threads.
    ::pthread_setname_np(::pthread_self(), ThreadName);
    // The keep-alive is checked at least once a second.
    constexpr int IdleMs = 1000;
    constexpr int MaxBurst = 4096;
    while (!fThread.StopRequested()) {
        const int sock = fLost.load(std::memory_order_relaxed) ? -1 : mosquitto_socket(fMosq);
        pollfd fds[3] = {{fThread.StopFd(), POLLIN, 0}, {fWakeFd, POLLIN, 0}, {sock, POLLIN, 0}};
        if (sock >= 0 && mosquitto_want_write(fMosq))
            fds[2].events |= POLLOUT;
        // Once the connection is gone only the stop request is awaited.
        if (::poll(fds, sock >= 0 ? 3 : 1, sock >= 0 ? IdleMs : -1) < 0) {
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
        if (sock < 0)
            continue;
        int rc = MOSQ_ERR_SUCCESS;
        if (fds[2].revents & (POLLIN | POLLHUP | POLLERR)) {
            // The library reads one packet per call: the packets already waiting are taken
            // without a poll each (a busy broker delivers thousands a second). A burst ends
            // after a bound, so the keep-alive and a stop request are still seen.
            int more = 0;
            int burst = 0;
            do
                rc = mosquitto_loop_read(fMosq, 1);
            while (rc == MOSQ_ERR_SUCCESS && ++burst < MaxBurst && !fThread.StopRequested() &&
                   ::ioctl(sock, FIONREAD, &more) == 0 && more > 0);
            DecodeInbox();
        }
        if (rc == MOSQ_ERR_SUCCESS && mosquitto_want_write(fMosq))
            rc = mosquitto_loop_write(fMosq, 1);
        if (rc == MOSQ_ERR_SUCCESS)
            rc = mosquitto_loop_misc(fMosq);
        if (rc != MOSQ_ERR_SUCCESS) {
            // The library has told OnDisconnect already where it noticed; a failure it does not
            // report that way (a refused connect) ends the connection here as well.
            OnDisconnect(fMosq, this, rc == MOSQ_ERR_SUCCESS ? MOSQ_ERR_UNKNOWN : rc);
            fLost.store(true, std::memory_order_release);
        }
    }
    SK_TRACE("Thread ended");
}

void TMQTTThread::Send(std::string_view text) {
    if (fThread.StopRequested() || !fMosq || fLost.load(std::memory_order_acquire))
        return;
    const int rc = mosquitto_publish(fMosq, nullptr, fPort.TopicOut().c_str(), static_cast<int>(text.size()),
                                     text.data(), fPort.QoS(), false);
    if (rc != MOSQ_ERR_SUCCESS)
        SK_TRACE("MQTT: publish failed;", mosquitto_strerror(rc));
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
