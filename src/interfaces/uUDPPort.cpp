/*
 * Opens a datagram socket, reads it on a thread of its own and sends the queued commands from that
 * same thread. TUDPPort::Connect creates the TUDPThread and calls Open; StartReceiving then starts
 * Execute, a poll loop over the socket, the stop descriptor and the send queue's wake descriptor.
 * Datagrams go in batches to ScanPacket under the terminal's lock, and commands leave through
 * WriteNow. A send error that means the local network is gone is kept in two atomics for other
 * threads to read.
 */
#include "uUDPPort.h"

#include "uPortKinds.h"
#include "uTrace.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace skopra {

namespace {
// Datagrams taken per system call, and the room for each (the largest UDP payload fits).
constexpr unsigned Batch = 16;
constexpr std::size_t Slot = 65536;
// A fast device must not overflow the socket between two wake-ups of the reader; the kernel
// caps the request at its rmem_max.
constexpr int ReceiveBuffer = 4 << 20;

struct AddrInfo {
    addrinfo* List = nullptr;
    ~AddrInfo() {
        if (List)
            ::freeaddrinfo(List);
    }
};

// Resolves host and port for a datagram socket; family 0 takes any.
bool Resolve(const std::string& host, const std::string& port, int family, bool passive, AddrInfo& out,
             std::string& error) {
    addrinfo hints{};
    hints.ai_family = family;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = passive ? AI_PASSIVE : 0;
    const int rc = ::getaddrinfo(host.empty() ? nullptr : host.c_str(), port.c_str(), &hints, &out.List);
    if (rc != 0) {
        error = ::gai_strerror(rc);
        return false;
    }
    return true;
}
} // namespace

TUDPThread::TUDPThread(TUDPPort& port) : fPort(port) {}

TUDPThread::~TUDPThread() {
    // The thread must have ended before the socket is closed, or its poll could use a descriptor
    // number already given to something else.
    fThread.Stop();
    if (fSocket >= 0)
        ::close(fSocket);
}

bool TUDPThread::Open(TPortFailure& failure) {
    if (!fThread.Valid()) {
        failure.SetErrno(errno);
        return false;
    }
    const std::string local = fPort.LocalIP() + " /" + fPort.LocalPort();
    const std::string peerAt = fPort.PeerIP() + " /" + fPort.PeerPort();
    // The resolver would take 99999 as port 34463 and a name as a service.
    if (!TUDPPort::ValidPort(fPort.LocalPort(), true)) {
        failure.SetLasting(uports::sreasonport, local, fPort.LocalPort());
        return false;
    }
    if (!TUDPPort::ValidPort(fPort.PeerPort())) {
        failure.SetLasting(uports::sreasonport, peerAt, fPort.PeerPort());
        return false;
    }
    std::string error;
    AddrInfo localInfo;
    if (!Resolve(fPort.LocalIP(), fPort.LocalPort(), AF_UNSPEC, true, localInfo, error)) {
        SK_TRACE("UDP:Bind fehlgeschlagen;", error);
        failure.Set(uports::sreasonresolve, local);
        return false;
    }
    // Only the first address found is tried. It points into localInfo, which must live until the
    // peer is resolved: the peer needs the same family, as a socket bound to IPv4 cannot connect
    // to an IPv6 address.
    const addrinfo* a = localInfo.List;
    fSocket = ::socket(a->ai_family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fSocket < 0 || ::bind(fSocket, a->ai_addr, a->ai_addrlen) != 0) {
        // Saved at once, since the trace call may change errno. The socket stays open after a
        // failure here and is closed by the destructor.
        const int err = errno;
        SK_TRACE("UDP:Bind fehlgeschlagen;", std::strerror(err));
        failure.SetErrno(err, local);
        return false;
    }
    SK_TRACE("UDP:Bind erfolgreich");
    // The result of the request is ignored: with a smaller buffer the interface still works.
    const int size = ReceiveBuffer;
    ::setsockopt(fSocket, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    AddrInfo peer;
    if (!Resolve(fPort.PeerIP(), fPort.PeerPort(), a->ai_family, false, peer, error)) {
        SK_TRACE("UDP:Connect fehlgeschlagen;", error);
        failure.Set(uports::sreasonresolve, peerAt);
        return false;
    }
    if (::connect(fSocket, peer.List->ai_addr, peer.List->ai_addrlen) != 0) {
        const int err = errno;
        SK_TRACE("UDP:Connect fehlgeschlagen;", std::strerror(err));
        failure.SetErrno(err, peerAt);
        return false;
    }
    SK_TRACE("UDP:Connect erfolgreich");
    return true;
}

int TUDPThread::LocalPort() const { return SocketLocalPort(fSocket); }

void TUDPThread::Start() {
    if (fSocket >= 0)
        fThread.Start([this] { Execute(); });
}

void TUDPThread::Execute() {
    SK_TRACE("Thread started");
    // 16 slots of 65536 bytes make 1 MiB, held on the heap. Slot i starts at i * Slot, so the
    // datagram with index 2 lies at offset 131072.
    std::vector<char> storage(Batch * Slot);
    mmsghdr msgs[Batch]{};
    iovec iov[Batch];
    for (unsigned i = 0; i < Batch; ++i) {
        iov[i] = {storage.data() + i * Slot, Slot};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
    }
    TFramer framer;
    pollfd fds[3] = {{fSocket, POLLIN, 0}, {fThread.StopFd(), POLLIN, 0}, {fPort.SendWakeFd(), POLLIN, 0}};
    while (!fThread.StopRequested()) {
        // A UDP socket is writable nearly all the time; asking for POLLOUT with nothing queued
        // would make poll return at once, over and over.
        fds[0].events = POLLIN | (fPort.SendPending() ? POLLOUT : 0);
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        // The poll has no time limit, so the stop descriptor is what ends the wait when the
        // interface is quiet.
        if (fThread.StopRequested())
            continue;
        if ((fds[0].revents & POLLOUT) || fds[2].revents)
            fPort.WriteQueued([this](const char* data, std::size_t size) { return WriteNow(data, size); });
        // POLLERR leads to the read as well: recvmmsg fetches the pending error and so clears it.
        // Otherwise poll would keep returning at once.
        if ((fds[0].revents & (POLLIN | POLLERR)) == 0)
            continue;
        const int n = ::recvmmsg(fSocket, msgs, Batch, MSG_DONTWAIT, nullptr);
        if (n < 0) {
            // An error other than the three tested below may persist, and the 10 ms pause keeps
            // the loop from spinning on it.
            const int err = errno;
            // A refused earlier send is reported once on the next call and costs no datagram.
            if (err != EAGAIN && err != EINTR && err != ECONNREFUSED)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        std::lock_guard guard(Terminal->Lock); // once for the whole batch
        for (int i = 0; i < n; ++i)
            fPort.ScanPacket(framer, storage.data() + i * Slot, std::min<std::size_t>(msgs[i].msg_len, Slot));
    }
    // Commands queued just before the end (a clock's command at connecting) still go out when
    // the socket takes them at once; closing must not swallow them.
    if (fPort.SendPending())
        fPort.WriteQueued([this](const char* data, std::size_t size) { return WriteNow(data, size); });
    SK_TRACE("Thread ended");
}

// Returns size once the datagram is sent, 0 when the socket has no room for it now, and the
// negative errno on failure. An interrupted call is repeated without limit, a refused or
// unreachable report only once per command.
long TUDPThread::WriteNow(const char* data, std::size_t size) {
    bool refused = false;
    for (;;) {
        if (::send(fSocket, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) >= 0)
            return static_cast<long>(size);
        const int err = errno;
        // The kernel reports an earlier datagram refused or found unreachable on its way on
        // this call instead of sending; the command still goes out once.
        if ((err == ECONNREFUSED || err == ENETUNREACH || err == EHOSTUNREACH) && !refused) {
            refused = true;
            continue;
        }
        if (err == EINTR)
            continue;
        if (err == EAGAIN)
            return 0;
        SK_TRACE("UDP.Connect:Fehler beim Senden; ", std::strerror(err));
        // Reported again at once: the local address or its network is gone.
        if (err == ENETUNREACH || err == ENETDOWN || err == EADDRNOTAVAIL || err == ENODEV) {
            // Stored before the flag is released, so a thread that sees Lost() true also reads the
            // errno belonging to it. A repeated ECONNREFUSED or EHOSTUNREACH returns its error
            // without marking the socket lost.
            fLostErrno.store(err, std::memory_order_relaxed);
            fLost.store(true, std::memory_order_release);
        }
        return -err;
    }
}

TUDPPort::TUDPPort() : TSKPort(TSendQueue::TKind::Datagram) { CreateBox(); }

// Disconnects here, while the thread object and the addresses it refers to still exist.
TUDPPort::~TUDPPort() { Disconnect(); }

bool TUDPPort::ValidPort(const std::string& text, bool allowZero) {
    // With length and digits checked first, stoi can neither throw nor overflow. "65536" then
    // fails the range, "00080" passes as 80, and "0" passes only with allowZero.
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int port = std::stoi(text);
    return port <= 65535 && (port >= 1 || allowZero);
}

void TUDPPort::GetLocalAddresses(std::vector<std::string>& list) {
    list.clear();
    char host[256] = {};
    // One byte less than the array is offered, so the name stays terminated even if it is cut off.
    if (::gethostname(host, sizeof host - 1) != 0)
        return;
    AddrInfo info;
    std::string error;
    if (!Resolve(host, "0", AF_UNSPEC, false, info, error))
        return;
    for (const addrinfo* a = info.List; a; a = a->ai_next) {
        char text[NI_MAXHOST];
        if (::getnameinfo(a->ai_addr, a->ai_addrlen, text, sizeof text, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        // Keeps the resolver's order and lists an address once, even if it is returned several
        // times.
        if (std::find(list.begin(), list.end(), text) == list.end())
            list.emplace_back(text);
    }
}

void TUDPPort::Connect() {
    if (Connected()) {
        SK_TRACE("UDP: Verbindung ist bereits vorhanden");
        return;
    }
    // Replacing the pointer destroys an object left by a failed attempt and closes its socket
    // before Open binds again. A failed Open leaves its object in place too, so StartReceiving
    // also checks Connected.
    fThread = std::make_unique<TUDPThread>(*this);
    fFailure.Clear();
    SetConnected(fThread->Open(fFailure));
    TSKPort::Connect();
}

void TUDPPort::Disconnect() { CloseReader(fThread); }

void TUDPPort::StartReceiving() {
    if (fThread && Connected())
        fThread->Start();
}

void TUDPPort::GetDescription(std::string& text) const { text = "UDP " + fPeerIP + " /" + fPeerPort; }

void TUDPPort::BuildFileSet() {
    // In the project file, ip and port are the local end, clientIp and clientPort the peer. The
    // setters store what they are given; a bad port is refused only when Open runs.
    auto b = NewPortSet<TUDPPort>();
    b.String("ip", [](TUDPPort& p) { return p.LocalIP(); }, [](TUDPPort& p, const std::string& v) { p.SetLocalIP(v); });
    b.String("port", [](TUDPPort& p) { return p.LocalPort(); },
             [](TUDPPort& p, const std::string& v) { p.SetLocalPort(v); });
    b.String("clientIp", [](TUDPPort& p) { return p.PeerIP(); },
             [](TUDPPort& p, const std::string& v) { p.SetPeerIP(v); });
    b.String("clientPort", [](TUDPPort& p) { return p.PeerPort(); },
             [](TUDPPort& p, const std::string& v) { p.SetPeerPort(v); });
    PortFilterEntries(b);
    PortFormatEntries(b);
}

} // namespace skopra
