#pragma once
// A UDP socket as an interface. The socket is bound to the local address and connected to the
// peer, so the kernel delivers only the peer's datagrams; every sent command is one datagram.

#include "uPorts.h"

#include <memory>
#include <string>
#include <vector>

namespace skopra {

class TUDPPort;

// Reader (and writer) thread and socket of one open UDP interface, from Connect to Disconnect.
class TUDPThread {
public:
    explicit TUDPThread(TUDPPort& port);
    ~TUDPThread(); // stops the thread, then closes the socket

    // Binds and connects; false (with the reason in failure) if either fails.
    bool Open(TPortFailure& failure);
    void Start();
    void StopReading() { fThread.Stop(); }
    // The bound port (useful after binding port 0).
    int LocalPort() const;
    // The socket failed for good: its network or local address is gone.
    bool Lost() const { return fLost.load(std::memory_order_acquire); }
    int LostErrno() const { return fLostErrno.load(std::memory_order_acquire); }

private:
    void Execute();
    // One queued command as one datagram, if the socket takes it now.
    long WriteNow(const char* data, std::size_t size);

    TUDPPort& fPort;
    int fSocket = -1;
    std::atomic<bool> fLost{false};
    std::atomic<int> fLostErrno{0};
    TReaderThread fThread;
};

class TUDPPort : public TSKPort {
public:
    static constexpr const char* SetName = "SKUDPPORT";
    // Private-network defaults; a user sets the addresses of the own network.
    static constexpr const char* DefaultLocalIP = "192.168.100.1";
    static constexpr const char* DefaultPeerIP = "192.168.100.2";
    static constexpr const char* DefaultPort = "15005";

    TUDPPort();
    ~TUDPPort() override;

    static TUDPPort* AddUDPPort() { return new TUDPPort; }
    // Its project-file set (SetName), once at start-up.
    static void BuildFileSet();
    // A port number as the user may set it: decimal digits only, 1 to 65535 (0 too where
    // allowZero: any free port, as tests bind).
    static bool ValidPort(const std::string& text, bool allowZero = false);
    // The addresses the local host name resolves to.
    static void GetLocalAddresses(std::vector<std::string>& list);

    void Connect() override;
    void Disconnect() override;
    void StartReceiving() override;
    void GetDescription(std::string& text) const override;
    const char* FileSetName() const override { return SetName; }
    // Never a loss that ends the connection; with automatic reconnection it is retried.
    bool DeviceGone() const override { return fThread && fThread->Lost(); }
    int LostErrno() const override { return fThread ? fThread->LostErrno() : 0; }

    const std::string& LocalIP() const { return fLocalIP; }
    void SetLocalIP(const std::string& ip) { fLocalIP = ip; }
    const std::string& LocalPort() const { return fLocalPort; }
    void SetLocalPort(const std::string& port) { fLocalPort = port; }
    const std::string& PeerIP() const { return fPeerIP; }
    void SetPeerIP(const std::string& ip) { fPeerIP = ip; }
    const std::string& PeerPort() const { return fPeerPort; }
    void SetPeerPort(const std::string& port) { fPeerPort = port; }

    TUDPThread* Thread() const { return fThread.get(); }

protected:
    friend class TUDPThread; // writes the queued commands
    // The socket can be bound and connected again.
    bool Reopen() override { return ReopenReader(fThread, *this); }

private:
    std::string fLocalIP = DefaultLocalIP;
    std::string fLocalPort = DefaultPort;
    std::string fPeerIP = DefaultPeerIP;
    std::string fPeerPort = DefaultPort;
    std::unique_ptr<TUDPThread> fThread;
};

} // namespace skopra
