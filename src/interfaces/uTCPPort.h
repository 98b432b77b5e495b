#pragma once
// A TCP connection as an interface, in one of two modes:
//  - client: connects to a device (a converter that listens, a program on another machine);
//    a lost connection is opened again by the automatic reconnection;
//  - server: listens for devices (network modules that open a socket to the host) and takes
//    any number of them, each its own byte stream with its own framing; every sent command goes
//    to every connected device. Only peers in the allowed list are taken (loopback by default).
// Either way the bytes are framed as on a serial line: a command may come split over reads.
// A client connects in its thread, so Connect never waits on the device.

#include "uMQTTLink.h"
#include "uPorts.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct sockaddr;

namespace skopra {

namespace utcpport {
inline constexpr TResString speers{"utcpport.speers", "Zugelassene Gegenstellen ungültig: „%1“"};
} // namespace utcpport

class TTCPPort;

// The allowed peers of a server: addresses and networks ("192.168.1.0/24", "::1"), separated by
// blanks or commas.
class TPeerFilter {
public:
    // False (with the first unreadable entry in bad) if an entry is not an address or network.
    bool Parse(const std::string& text, std::string& bad);
    bool Allows(const sockaddr* peer) const;

private:
    struct TNet {
        unsigned char Addr[16]; // IPv4 as IPv4-mapped IPv6
        int Bits;
    };
    std::vector<TNet> fNets;
};

// The thread and sockets of one open TCP interface, from Connect to Disconnect: the client's
// stream, or the server's listener with its devices.
class TTCPThread {
public:
    explicit TTCPThread(TTCPPort& port);
    ~TTCPThread(); // stops the thread, then closes the sockets

    // Client: starts connecting in the thread; server: binds and listens. False with the
    // reason in failure (a setting that is wrong, a listener that cannot be had).
    bool Open(TPortFailure& failure);
    // Receiving starts (a client that is still connecting starts once it is connected).
    void Start();
    void StopReading() { fThread.Stop(); }
    // The server's bound port (useful after binding port 0).
    int LocalPort() const;
    // Client: the connect goes on.
    bool Opening() const { return fOpening.load(std::memory_order_acquire); }
    // Client: the connect failed, or the stream ended or broke.
    bool Lost() const { return fLost.load(std::memory_order_acquire); }
    int LostErrno() const { return fLostErrno.load(std::memory_order_acquire); }
    // Client, once Lost: the connect failed, and why (where included).
    bool OpenFailed() const { return Lost() && fOpenFailed.load(std::memory_order_acquire); }
    const TPortFailure& OpenFailure() const { return fOpenFailure; }
    // Server: devices connected now.
    std::size_t Devices() const { return fDeviceCount.load(std::memory_order_acquire); }
    // Server, any thread (under Terminal->Lock): queues the command for every device; answers
    // how many commands were dropped for devices that do not read.
    std::size_t SendToDevices(std::string_view text);
    // Server: some device does not read.
    bool AnyNotReading() const;

private:
    struct TDevice {
        TMQTTLink Link;
        TFramer Framer;
        TLineFramer::TLineCut Lines;
        TSendQueue Queue{TSendQueue::TKind::Stream};
        std::string Peer;
    };
    void RunClient();
    // Connects within the time allowed; false if that failed or was stopped.
    bool ConnectClient();
    void RunServer();
    void Accept();
    // Reads what the stream has; false if it ended or broke (errno in err). lines: the
    // stream's own line cut (a server's device); full set if a read filled the buffer.
    bool ReadStream(TMQTTLink& link, TFramer& framer, TLineFramer::TLineCut* lines, int& err,
                    bool* full = nullptr);
    static long WriteNow(TMQTTLink& link, const char* data, std::size_t size);
    void MarkLost(int err);

    TTCPPort& fPort;
    std::unique_ptr<TMQTTLink> fLink; // client
    int fListener = -1;               // server
    // Server: changed only by the thread, under fDevicesLock; senders read it under the lock.
    mutable std::mutex fDevicesLock;
    std::vector<std::unique_ptr<TDevice>> fDevices;
    std::atomic<std::size_t> fDeviceCount{0};
    std::atomic<bool> fLost{false};
    std::atomic<int> fLostErrno{0};
    std::atomic<bool> fOpening{false};
    std::atomic<bool> fOpenFailed{false};
    TPortFailure fOpenFailure; // written before fLost is set
    int fStartFd = -1;         // client: receiving may start
    std::vector<char> fBuffer;
    TReaderThread fThread;
};

class TTCPPort : public TSKPort {
public:
    static constexpr const char* SetName = "SKTCPPORT";
    enum TMode { Client = 0, Server = 1 };
    static constexpr const char* DefaultAddress = "127.0.0.1";
    static constexpr const char* DefaultPort = "15010";
    static constexpr const char* DefaultPeers = "127.0.0.0/8 ::1";
    // A client's connect ends at the latest after this time.
    static constexpr std::chrono::milliseconds ConnectTimeout{3000};

    TTCPPort();
    ~TTCPPort() override;

    static void BuildFileSet();

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    bool IsLost() const override;
    bool DeviceGone() const override;
    int LostErrno() const override { return fThread ? fThread->LostErrno() : 0; }
    bool Opening() const override;
    bool OpenFailedLate(TPortFailure& failure) const override;
    bool Reopened() const override;
    bool NotReading() const override;
    void Send(std::string_view text) override;
    void GetDescription(std::string& text) const override;
    const char* FileSetName() const override { return SetName; }

    int Mode() const { return fMode; }
    void SetMode(int mode) { fMode = mode == Server ? Server : Client; }
    // Client: the device's address; server: the address to listen on.
    const std::string& Address() const { return fAddress; }
    void SetAddress(const std::string& a) { fAddress = a; }
    const std::string& Port() const { return fPort; }
    void SetPort(const std::string& p) { fPort = p; }
    // Server: which peers are taken; AllowAll takes every address.
    bool AllowAll() const { return fAllowAll; }
    void SetAllowAll(bool on) { fAllowAll = on; }
    const std::string& Peers() const { return fPeers; }
    void SetPeers(const std::string& p) { fPeers = p; }

    TTCPThread* Thread() const { return fThread.get(); }

protected:
    bool Reopen() override;

private:
    friend class TTCPThread;
    int fMode = Client;
    std::string fAddress = DefaultAddress;
    std::string fPort = DefaultPort;
    bool fAllowAll = false;
    std::string fPeers = DefaultPeers;
    TPeerFilter fFilter; // made from fPeers at Connect
    std::unique_ptr<TTCPThread> fThread;
    std::unique_ptr<TTCPThread> fReturning; // a client's reconnection under way
};

} // namespace skopra
