/*
 * Connects an interface over TCP, either as a client of one device or as a server for many, with
 * the socket traffic on a thread of its own. For a server TTCPThread::Open makes the listener at
 * once; for a client it only starts the thread, which connects and then waits for Start before it
 * reads. Received bytes go through a framer to the port's DecodeBlock. Outgoing commands wait in
 * the port's queue for a client and in one queue per device for a server. A lost client is
 * reported through atomic flags, and Reopen prepares a second thread object before it replaces the
 * first.
 */
#include "uTCPPort.h"

#include "uPortKinds.h"
#include "uTrace.h"
#include "uUDPPort.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <thread>

namespace skopra {

namespace {
// Bytes per read: a fast device fills this between two wake-ups of the thread.
constexpr std::size_t ReadSize = 64 * 1024;
// Devices a server takes at once; more are closed at once (a descriptor each).
constexpr std::size_t MaxDevices = 1000;
// Many devices that each send a little wake the server for every command of each: when this
// many had something at once and none filled a read, a short rest lets their commands gather,
// so one read takes several. A value reaches its channel that much later, far within a refresh.
constexpr std::size_t GatherDevices = 8;
constexpr std::chrono::milliseconds GatherTime{4};

std::string PeerText(const sockaddr_storage& ss) {
    // The numeric form needs no name lookup, which could hold up the server thread. If the call
    // fails, the zeroed buffer gives an empty text.
    char host[NI_MAXHOST] = {};
    ::getnameinfo(reinterpret_cast<const sockaddr*>(&ss), sizeof ss, host, sizeof host, nullptr, 0, NI_NUMERICHOST);
    return host;
}
} // namespace

// ---------------------------------------------------------------------------------------------

bool TPeerFilter::Parse(const std::string& text, std::string& bad) {
    // Items are separated by commas or white space. An IPv4 address is stored in its IPv6-mapped
    // form, ten zero bytes, two of 0xFF, then the four address bytes, so that Allows compares both
    // families the same way. An empty list parses well and then allows nobody.
    fNets.clear();
    std::string list = text;
    std::replace(list.begin(), list.end(), ',', ' ');
    std::istringstream in(list);
    for (std::string item; in >> item;) {
        TNet net{};
        const auto slash = item.find('/');
        const std::string addr = item.substr(0, slash);
        in_addr a4;
        bool v4 = false;
        if (::inet_pton(AF_INET, addr.c_str(), &a4) == 1) {
            v4 = true;
            net.Addr[10] = net.Addr[11] = 0xFF;
            std::memcpy(net.Addr + 12, &a4, 4);
        } else if (::inet_pton(AF_INET6, addr.c_str(), net.Addr) != 1) {
            bad = item;
            return false;
        }
        // Without a prefix length the whole address has to match.
        net.Bits = 128;
        if (slash != std::string::npos) {
            const std::string bits = item.substr(slash + 1);
            const int max = v4 ? 32 : 128;
            // The length is limited to three digits before stoi, so the conversion cannot
            // overflow.
            if (bits.empty() || bits.size() > 3 || !std::all_of(bits.begin(), bits.end(), ::isdigit) ||
                std::stoi(bits) > max) {
                bad = item;
                return false;
            }
            // An IPv4 prefix counts from behind the 96 bits of the mapped form: /24 becomes 120.
            net.Bits = std::stoi(bits) + (v4 ? 96 : 0);
        }
        fNets.push_back(net);
    }
    return true;
}

// Brings the peer into the 16-byte form of Parse, then looks for a net whose leading bits agree.
// An IPv4 peer that reaches an IPv6 listener arrives in mapped form already and so matches the
// IPv4 entries too.
bool TPeerFilter::Allows(const sockaddr* peer) const {
    unsigned char a[16] = {};
    if (peer->sa_family == AF_INET) {
        a[10] = a[11] = 0xFF;
        std::memcpy(a + 12, &reinterpret_cast<const sockaddr_in*>(peer)->sin_addr, 4);
    } else if (peer->sa_family == AF_INET6) {
        std::memcpy(a, &reinterpret_cast<const sockaddr_in6*>(peer)->sin6_addr, 16);
    } else {
        return false;
    }
    return std::any_of(fNets.begin(), fNets.end(), [&](const TNet& n) {
        // Whole bytes first, then the remaining bits under a mask: an IPv4 /20 is stored as 116,
        // so 14 bytes are compared and the mask for the next is 0xF0. With 128 bits the rest is 0,
        // and the return comes before a[16] could be read.
        const int whole = n.Bits / 8, rest = n.Bits % 8;
        if (std::memcmp(a, n.Addr, std::size_t(whole)) != 0)
            return false;
        if (rest == 0)
            return true;
        const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - rest));
        return (a[whole] & mask) == (n.Addr[whole] & mask);
    });
}

// ---------------------------------------------------------------------------------------------

TTCPThread::TTCPThread(TTCPPort& port) : fPort(port), fStartFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

TTCPThread::~TTCPThread() {
    // The thread polls both descriptors, so it has to end before they are closed.
    fThread.Stop();
    if (fListener >= 0)
        ::close(fListener);
    if (fStartFd >= 0)
        ::close(fStartFd);
}

// True means a listening socket for a server, but for a client only that connecting has begun; how
// that went is told later by Opening, OpenFailed and Lost.
bool TTCPThread::Open(TPortFailure& failure) {
    if (!fThread.Valid() || fPort.SendWakeFd() < 0 || fStartFd < 0) {
        failure.SetErrno(errno);
        return false;
    }
    const std::string where = fPort.Address() + " /" + fPort.Port();
    const bool server = fPort.Mode() == TTCPPort::Server;
    // The resolver would take 99999 as port 34463 and a name as a service.
    if (!TUDPPort::ValidPort(fPort.Port(), server)) {
        failure.SetLasting(uports::sreasonport, where, fPort.Port());
        return false;
    }
    if (!server) {
        // An address that never answers would hold the window for the whole connect time.
        fLink = std::make_unique<TMQTTLink>();
        fLink->SetCancel(fThread.StopFd());
        // Set before the thread starts; otherwise a caller could see an attempt that is not
        // opening and take it for a finished one.
        fOpening.store(true, std::memory_order_release);
        fThread.Start([this] { RunClient(); });
        return true;
    }
    if (!fPort.fAllowAll) {
        std::string bad;
        if (!fPort.fFilter.Parse(fPort.Peers(), bad)) {
            failure.SetLasting(utcpport::speers, where, bad);
            return false;
        }
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string& host = fPort.Address();
    // With AI_PASSIVE a null host stands for every local address, so an empty address field
    // listens on all of them. The first result is the one used.
    if (::getaddrinfo(host.empty() ? nullptr : host.c_str(), fPort.Port().c_str(), &hints, &found) != 0) {
        failure.Set(uports::sreasonresolve, where);
        return false;
    }
    const addrinfo* a = found;
    fListener = ::socket(a->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Lets the server bind its port again while connections of an earlier run are still in
    // TIME_WAIT.
    const int on = 1;
    if (fListener >= 0)
        ::setsockopt(fListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const bool ok = fListener >= 0 && ::bind(fListener, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fListener, 128) == 0;
    // Kept before freeaddrinfo and the trace can change errno.
    const int err = errno;
    ::freeaddrinfo(found);
    if (!ok) {
        SK_TRACE("TCP:Listen fehlgeschlagen;", std::strerror(err));
        failure.SetErrno(err, where);
        return false;
    }
    SK_TRACE("TCP:Listen erfolgreich", where);
    return true;
}

int TTCPThread::LocalPort() const {
    if (fListener >= 0)
        return SocketLocalPort(fListener);
    // While the client thread is still connecting, the link is left alone and the answer is 0.
    return fLink && !Opening() ? SocketLocalPort(fLink->Fd()) : 0;
}

// A server's thread begins here; devices that connect earlier wait in the listen backlog. A
// client's thread already runs and is released through fStartFd, whose count stays set if the
// thread is not yet waiting for it.
void TTCPThread::Start() {
    if (fListener >= 0) {
        fThread.Start([this] { RunServer(); });
    } else if (fLink) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = ::write(fStartFd, &one, sizeof one);
    }
}

bool TTCPThread::ConnectClient() {
    const std::string where = fPort.Address() + " /" + fPort.Port();
    const auto deadline = std::chrono::steady_clock::now() + TTCPPort::ConnectTimeout;
    TPortFailure linkFailure;
    // The port text passed ValidPort in Open before this thread started, so stoi gets a number.
    if (fLink->Open(fPort.Address(), std::stoi(fPort.Port()), false, {}, deadline, linkFailure)) {
        SK_TRACE("TCP:Connect erfolgreich", where);
        fOpening.store(false, std::memory_order_release);
        return true;
    }
    // A stop during the connect is no failure of the device: neither a reason nor a loss is
    // recorded.
    if (fThread.StopRequested()) {
        fOpening.store(false, std::memory_order_release);
        return false;
    }
    SK_TRACE("TCP:Connect fehlgeschlagen;", linkFailure.Detail);
    // The link speaks of brokers; the interface names the reason in its own words.
    const int err = fLink->ConnectErrno();
    if (err)
        fOpenFailure.SetErrno(err, where);
    else
        fOpenFailure.Set(uports::sreasonresolve, where);
    fOpenFailed.store(true, std::memory_order_release);
    // Without an errno, as when the name was not resolved, EHOSTUNREACH stands in, so that a loss
    // does not carry the code 0.
    MarkLost(err ? err : EHOSTUNREACH);
    // Cleared last: whoever sees the opening ended must find the failure and the loss already
    // recorded.
    fOpening.store(false, std::memory_order_release);
    return false;
}

void TTCPThread::MarkLost(int err) {
    // The code goes in before the flag is released, so that a reader who sees the loss also gets
    // its reason.
    fLostErrno.store(err, std::memory_order_relaxed);
    fLost.store(true, std::memory_order_release);
}

// Turns the link's answer into the queue's convention. A failure without an errno becomes EPIPE,
// because 0 would mean that the device takes nothing just now and the commands would go on
// waiting.
long TTCPThread::WriteNow(TMQTTLink& link, const char* data, std::size_t size) {
    const long n = link.Write(data, size);
    if (n >= 0)
        return n;
    return -(errno ? errno : EPIPE);
}

// False means the connection is over, with err at 0 if the peer closed it in order. At most four
// reads of 64 KiB, 256 KiB, are taken per call; poll reports what is left again in the next round.
bool TTCPThread::ReadStream(TMQTTLink& link, TFramer& framer, TLineFramer::TLineCut* lines, int& err, bool* full) {
    // A few reads per wake-up, so that one busy device does not keep the others waiting.
    for (int i = 0; i < 4; ++i) {
        errno = 0;
        const long n = link.Read(fBuffer.data(), fBuffer.size());
        if (n == 0)
            return true;
        if (n < 0) {
            err = errno;
            return false;
        }
        fPort.ShowChars(fBuffer.data(), std::size_t(n));
        fPort.DecodeBlock(framer, fBuffer.data(), std::size_t(n), lines);
        // A read that did not fill the buffer has very likely emptied the socket, which saves
        // another system call.
        if (std::size_t(n) < fBuffer.size())
            return true;
        if (full)
            *full = true;
    }
    return true;
}

// Connects, waits for Start, then moves data until a stop or a loss. Everything after
// ConnectClient may rely on an open link, whose descriptor stays the same for this thread's life.
void TTCPThread::RunClient() {
    SK_TRACE("Thread started");
    if (!ConnectClient()) {
        SK_TRACE("Thread ended");
        return;
    }
    // Receiving waits for the start of the connection, when every interface is open.
    for (pollfd w[2] = {{fStartFd, POLLIN, 0}, {fThread.StopFd(), POLLIN, 0}}; !fThread.StopRequested();) {
        if (::poll(w, 2, -1) > 0 && w[0].revents)
            break;
    }
    fBuffer.resize(ReadSize);
    TFramer framer;
    const int fd = fLink->Fd();
    auto writeNow = [this](const char* data, std::size_t size) { return WriteNow(*fLink, data, size); };
    pollfd fds[3] = {{fd, POLLIN, 0}, {fThread.StopFd(), POLLIN, 0}, {fPort.SendWakeFd(), POLLIN, 0}};
    while (!fThread.StopRequested() && !Lost()) {
        // POLLOUT is asked for only while commands wait; an idle socket is nearly always writable,
        // and poll would return without pause.
        fds[0].events = POLLIN | (fPort.SendPending() ? POLLOUT : 0);
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fThread.StopRequested())
            break;
        if ((fds[0].revents & POLLOUT) || fds[2].revents) {
            // These two codes mean that the connection is gone. Other errors cost the command
            // concerned, and the loop goes on.
            if (const int err = fPort.WriteQueued(writeNow); err == EPIPE || err == ECONNRESET) {
                MarkLost(err);
                break;
            }
        }
        if (fds[0].revents & (POLLIN | POLLERR | POLLHUP)) {
            // A read at the end answers -1: the peer closed (errno 0) or the stream broke.
            int err = 0;
            if (!ReadStream(*fLink, framer, nullptr, err)) {
                SK_TRACE("TCP: Verbindung beendet;", std::strerror(err ? err : ECONNRESET));
                MarkLost(err ? err : ECONNRESET);
            }
        }
    }
    // Commands queued just before the end still go out when the device takes them at once;
    // closing must not swallow them.
    if (!Lost() && fPort.SendPending())
        fPort.WriteQueued(writeNow);
    SK_TRACE("Thread ended");
}

// Takes connections until accept4 has no more, which the non-blocking listener allows. Runs on the
// server thread.
void TTCPThread::Accept() {
    for (;;) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(fListener, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return; // EAGAIN, or out of descriptors: the listener stays and tries again
        const std::string peer = PeerText(ss);
        // A peer that is refused has to be accepted first and then closed; left in the backlog it
        // would wake the poll again and again.
        if ((!fPort.fAllowAll && !fPort.fFilter.Allows(reinterpret_cast<sockaddr*>(&ss))) ||
            fDevices.size() >= MaxDevices) {
            SK_TRACE("TCP: Gegenstelle abgewiesen;", peer);
            ::close(fd);
            continue;
        }
        auto device = std::make_unique<TDevice>();
        if (!device->Queue.Valid()) {
            ::close(fd);
            continue;
        }
        // Up to here the descriptor is closed by hand on each way out; from now on it belongs to
        // the link.
        device->Link.Adopt(fd);
        device->Peer = peer;
        SK_TRACE("TCP: Gegenstelle verbunden;", peer);
        // Only the server thread changes the list, so it reads it without the lock. Changes take
        // the lock because SendToDevices and AnyNotReading walk the list from other threads.
        std::lock_guard l(fDevicesLock);
        fDevices.push_back(std::move(device));
        fDeviceCount.store(fDevices.size(), std::memory_order_release);
    }
}

// One round polls the listener, the stop and all devices, then serves the devices, removes dead
// ones, accepts new ones and perhaps rests. Removing and accepting come after the device loop
// because the entries in fds are matched to fDevices by position: device 3 has its socket at 8 and
// its wake-up at 9.
void TTCPThread::RunServer() {
    SK_TRACE("Thread started");
    fBuffer.resize(ReadSize);
    std::vector<pollfd> fds;
    std::vector<TDevice*> gone;
    while (!fThread.StopRequested()) {
        // 0 listener, 1 stop; then per device its socket and its queue's wake-up.
        fds.assign({{fListener, POLLIN, 0}, {fThread.StopFd(), POLLIN, 0}});
        for (const auto& d : fDevices) {
            fds.push_back({d->Link.Fd(), short(POLLIN | (d->Queue.WantsWrite() ? POLLOUT : 0)), 0});
            fds.push_back({d->Queue.WakeFd(), POLLIN, 0});
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (fThread.StopRequested())
            break;
        gone.clear();
        std::size_t reading = 0;
        bool full = false;
        for (std::size_t i = 0; i < fDevices.size(); ++i) {
            TDevice& d = *fDevices[i];
            const pollfd& s = fds[2 + 2 * i];
            bool dead = false;
            if ((s.revents & POLLOUT) || fds[3 + 2 * i].revents) {
                const int err = d.Queue.Serve(
                    [&d](const char* data, std::size_t size) { return WriteNow(d.Link, data, size); },
                    [this](int e) { fPort.NoteSendFailure(e); });
                dead = err == EPIPE || err == ECONNRESET;
            }
            int err = 0;
            if (!dead && (s.revents & (POLLIN | POLLERR | POLLHUP))) {
                ++reading;
                // fBuffer is shared by all devices, since each block is decoded before the next
                // read; the framer and the line state belong to the device, so that pieces of
                // different streams do not mix.
                dead = !ReadStream(d.Link, d.Framer, &d.Lines, err, &full);
            }
            if (dead) {
                SK_TRACE("TCP: Gegenstelle getrennt;", d.Peer);
                gone.push_back(&d);
            }
        }
        if (!gone.empty()) {
            // A sender may be pushing into one of these queues; the lock keeps the device alive
            // until it is done.
            std::lock_guard l(fDevicesLock);
            std::erase_if(fDevices, [&](const auto& d) { return std::ranges::find(gone, d.get()) != gone.end(); });
            fDeviceCount.store(fDevices.size(), std::memory_order_release);
        }
        if (fds[0].revents & POLLIN)
            Accept();
        // Not after a full read, when more data is probably waiting already. The rest is a wait
        // for the stop, so ending the thread is not delayed.
        if (reading >= GatherDevices && !full)
            fThread.WaitForStop(GatherTime);
    }
    // Commands queued just before the end still go to the devices that take them at once.
    for (const auto& d : fDevices)
        if (d->Queue.WantsWrite())
            d->Queue.Serve([&d](const char* data, std::size_t size) { return WriteNow(d->Link, data, size); },
                           [this](int e) { fPort.NoteSendFailure(e); });
    std::lock_guard l(fDevicesLock);
    fDevices.clear();
    fDeviceCount.store(0, std::memory_order_release);
    SK_TRACE("Thread ended");
}

// Every connected device gets its own copy, and the drops are added up: one text that pushes a
// command out of three queues answers 3. With no device connected the text is not kept for later
// ones.
std::size_t TTCPThread::SendToDevices(std::string_view text) {
    std::size_t dropped = 0;
    std::lock_guard l(fDevicesLock);
    for (const auto& d : fDevices)
        dropped += d->Queue.Push(text);
    return dropped;
}

bool TTCPThread::AnyNotReading() const {
    std::lock_guard l(fDevicesLock);
    return std::any_of(fDevices.begin(), fDevices.end(), [](const auto& d) { return d->Queue.NotReading(); });
}

// ---------------------------------------------------------------------------------------------

TTCPPort::TTCPPort() : TSKPort(TSendQueue::TKind::Stream) { CreateBox(); }

// The threads hold a reference to this port, so they must end before its members go.
TTCPPort::~TTCPPort() { Disconnect(); }

void TTCPPort::Connect() {
    if (Connected()) {
        SK_TRACE("TCP: Verbindung ist bereits vorhanden");
        return;
    }
    fFailure.Clear();
    fReturning.reset();
    fThread = std::make_unique<TTCPThread>(*this);
    bool ok = fThread->Open(fFailure);
    // A connection test asks whether the device answers: it waits for the outcome.
    if (ok && Testing && fMode == Client) {
        AwaitOnWindowThread([this] { return !fThread->Opening(); });
        if (fThread->OpenFailed()) {
            fFailure = fThread->OpenFailure();
            ok = false;
        }
    }
    // A client counts as connected while its thread is still connecting; Opening tells the two
    // apart, and OpenFailedLate brings a failure that comes after this call.
    SetConnected(ok);
    TSKPort::Connect();
}

bool TTCPPort::Opening() const { return fMode == Client && fThread && Connected() && fThread->Opening(); }

bool TTCPPort::OpenFailedLate(TPortFailure& failure) const {
    if (fMode != Client || !fThread || !fThread->OpenFailed())
        return false;
    failure = fThread->OpenFailure();
    return true;
}

// A retry has its connection and waits to be taken over by Reopen.
bool TTCPPort::Reopened() const { return fReturning && !fReturning->Opening() && !fReturning->Lost(); }

bool TTCPPort::NotReading() const {
    if (fMode == Server)
        return fThread && Connected() && fThread->AnyNotReading();
    return TSKPort::NotReading();
}

bool TTCPPort::Reopen() {
    // The listener of a server is had at once.
    if (fMode == Server)
        return ReopenReader(fThread, *this);
    // A client connects in a thread of its own: one retry begins a connect, a later one takes
    // what came of it.
    if (fReturning && !fReturning->Opening()) {
        // Moving it out empties fReturning. A good attempt replaces the old reader; a failed one
        // leaves its reason, and the next attempt starts further down in the same call. While an
        // attempt is still opening, both blocks are skipped and the answer is false.
        std::unique_ptr<TTCPThread> fresh = std::move(fReturning);
        if (!fresh->Lost()) {
            PutReaderInPlace(fThread, std::move(fresh));
            return true;
        }
        fFailure = fresh->OpenFailure();
    }
    if (!fReturning) {
        fReturning = std::make_unique<TTCPThread>(*this);
        TPortFailure failure;
        if (!fReturning->Open(failure)) {
            fFailure = std::move(failure);
            fReturning.reset();
        }
    }
    return false;
}

void TTCPPort::Disconnect() {
    // A retry under way ends first, so that it cannot connect after the reader is closed.
    fReturning.reset();
    CloseReader(fThread);
}

void TTCPPort::StartReceiving() {
    if (fThread && Connected())
        fThread->Start();
}

bool TTCPPort::IsLost() const { return DeviceGone() && Terminal && Terminal->IsConnected(); }

// A server is not lost when a device leaves: devices come and go while the listener stays.
bool TTCPPort::DeviceGone() const { return fMode == Client && fThread && fThread->Lost(); }

// A client uses the queue of the base class. A server hands the text to its devices, and what
// their queues dropped is counted as failures with EAGAIN.
void TTCPPort::Send(std::string_view text) {
    if (fMode == Client) {
        TSKPort::Send(text);
        return;
    }
    if (!Connected() || !fThread)
        return;
    if (const std::size_t dropped = fThread->SendToDevices(text))
        NoteSendFailure(EAGAIN, static_cast<unsigned>(dropped));
}

void TTCPPort::GetDescription(std::string& text) const {
    text = std::string(fMode == Server ? "TCP-Server " : "TCP ") + fAddress + " /" + fPort;
}

void TTCPPort::BuildFileSet() {
    auto b = NewPortSet<TTCPPort>();
    using P = TTCPPort;
    using S = const std::string&;
    b.Integer("mode", [](P& p) { return p.Mode(); }, [](P& p, int v) { p.SetMode(v); });
    b.String("address", [](P& p) { return p.Address(); }, [](P& p, S v) { p.SetAddress(v); });
    b.String("port", [](P& p) { return p.Port(); }, [](P& p, S v) { p.SetPort(v); });
    b.Bool("allowAll", [](P& p) { return p.AllowAll(); }, [](P& p, bool v) { p.SetAllowAll(v); });
    b.String("peers", [](P& p) { return p.Peers(); }, [](P& p, S v) { p.SetPeers(v); });
    PortFilterEntries(b);
    PortFormatEntries(b);
}

} // namespace skopra
