#pragma once
// What the chart tests share: a workspace with a decimal comma, a wait that runs the event
// loop, a UDP interface on 127.0.0.1 that a test plays the device for, and a set written to
// and read from lines as the project file does it.
#include "TestWorkspace.h"
#include "uFileLoader.h"
#include "uPorts.h"
#include "uUDPPort.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace skopra::test {

inline bool WaitFor(const std::function<bool()>& pred, int timeoutMs = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end)
            return pred();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class ChartFixture : public ::testing::Test {
protected:
    void SetUp() override { FormatSettings.DecimalSeparator = ','; }
    TWorkspace ws;
};

// A device on 127.0.0.1 with an ephemeral port, and the program's UDP interface bound to
// another one with the device as its peer. Send returns once the command was decoded.
class UdpLink {
public:
    UdpLink() {
        fFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &len);
        Terminal->Ports = &PortListHooks;
        fPort = TUDPPort::AddUDPPort();
        fPort->SetLocalIP("127.0.0.1");
        fPort->SetLocalPort("0");
        fPort->SetPeerIP("127.0.0.1");
        fPort->SetPeerPort(std::to_string(ntohs(a.sin_port)));
    }
    ~UdpLink() {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        Terminal->Ports = nullptr;
        ::close(fFd);
    }
    void Send(std::string_view command) {
        SendRaw(command);
        const double marker = ++fMarker;
        SendRaw("#49F" + std::to_string(fMarker) + ";");
        ASSERT_TRUE(WaitFor([&] {
            std::lock_guard g(Terminal->Lock);
            return Terminal->Kanal[49].Value == marker;
        }));
    }

    // Without waiting for the decoding.
    void SendRaw(std::string_view s) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<uint16_t>(fPort->Thread()->LocalPort()));
        ::sendto(fFd, s.data(), s.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    }

private:
    int fFd = -1;
    int fMarker = 0;
    TUDPPort* fPort = nullptr;
};

// The entries the set writes for object, as "key value" lines.
inline std::vector<std::string> SaveLines(const TFLSet& set, TSKElement* object) {
    CurrentObject = TFLObject::Of<TSKElement>(object);
    std::vector<std::string> lines;
    for (const auto& e : set.Entries)
        if (e->Written(CurrentObject))
            lines.push_back(e->Key + " " + e->Save());
    CurrentObject = {};
    return lines;
}

inline void LoadLines(const TFLSet& set, TSKElement* object, const std::vector<std::string>& lines) {
    CurrentObject = TFLObject::Of<TSKElement>(object);
    std::size_t expected = 0;
    for (const std::string& l : lines)
        TFileLoad::LoadEntry(set, l, expected);
    CurrentObject = {};
}

} // namespace skopra::test
