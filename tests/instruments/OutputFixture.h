#pragma once
// A worksheet on screen with sending instruments behind a real UDP interface on 127.0.0.1: what
// an instrument sends arrives at a device socket, and its send animation is the one a user sees.
#include "PortTestSupport.h"
#include "TestWorkspace.h"
#include "uSendAnim.h"
#include "uUDPPort.h"

#include <QApplication>
#include <QTest>

namespace skopra::test {

class OutputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        Terminal->Ports = &PortListHooks;
        port = TUDPPort::AddUDPPort();
        port->SetLocalIP("127.0.0.1");
        port->SetLocalPort("0");
        port->SetPeerIP("127.0.0.1");
        port->SetPeerPort(std::to_string(device.Port));
        CurrentSheet->resize(800, 600);
        CurrentSheet->show();
    }
    void TearDown() override {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        Terminal->Ports = nullptr;
    }
    // Compiles the worksheet's formulas and connects.
    void Connect() {
        Terminal->Disconnect();
        CompileAll();
        Terminal->Connect();
        ASSERT_TRUE(Terminal->IsConnected());
    }
    template <class T> T* Place(T* e) {
        e->show();
        QApplication::processEvents();
        return e;
    }
    // The next datagram the device receives, empty if none comes.
    std::string Received(int timeoutMs = 2000) { return device.Receive(timeoutMs); }
    // Everything that arrives within a short while.
    std::vector<std::string> Drain(int quietMs = 150) {
        std::vector<std::string> got;
        for (std::string s; !(s = device.Receive(quietMs)).empty();)
            got.push_back(s);
        return got;
    }
    // The bars running over an instrument, oldest first.
    static QList<TAnim*> Anims(QWidget* host) { return host->findChildren<TAnim*>(Qt::FindDirectChildrenOnly); }
    // The colour of the newest bar over an instrument; invalid when none runs.
    static QColor LastBar(QWidget* host) {
        const auto anims = Anims(host);
        if (anims.isEmpty() || !anims.back()->AnimBar())
            return {};
        return anims.back()->AnimBar()->palette().color(QPalette::Window);
    }
    static inline const QColor Green{0, 0x80, 0}, Yellow{255, 255, 0}, Red{255, 0, 0};

    UdpPeer device;
    TWorkspace ws;
    TUDPPort* port = nullptr;
};

} // namespace skopra::test
