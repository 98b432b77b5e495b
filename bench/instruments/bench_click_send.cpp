// From a mouse click on a button to its datagram arriving at a device socket on 127.0.0.1,
// against a bare QUdpSocket::writeDatagram of the same text, interleaved in the same run. A
// receiver thread stamps each datagram as it arrives; both legs are measured from the moment
// before the click (or the write) to that stamp. The program's part is the difference of the
// medians (at most 1 ms); the ratio is click median over bare median.
#include "UInterpreter.h"
#include "ULexer.h"
#include "uPorts.h"
#include "uSKButton.h"
#include "uUDPPort.h"

#include <QApplication>
#include <QMouseEvent>
#include <QUdpSocket>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace skopra;
using Clock = std::chrono::steady_clock;

namespace {

// The device: a socket on 127.0.0.1 and a thread that stamps every datagram's arrival.
class TStampingDevice {
public:
    TStampingDevice() {
        fFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fFd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(fFd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        fThread = std::thread([this] {
            char buf[512];
            while (::recv(fFd, buf, sizeof buf, 0) > 0) {
                if (fStop.load())
                    break;
                fStamp.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
                fCount.fetch_add(1, std::memory_order_release);
            }
        });
    }
    ~TStampingDevice() {
        fStop.store(true);
        // A datagram of its own wakes the thread.
        const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(uint16_t(Port));
        ::sendto(s, "x", 1, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::close(s);
        fThread.join();
        ::close(fFd);
    }
    long Count() const { return fCount.load(std::memory_order_acquire); }
    // Waits for the datagram after count and returns its arrival.
    Clock::time_point WaitPast(long count) const {
        while (fCount.load(std::memory_order_acquire) <= count) {
        }
        return Clock::time_point(Clock::duration(fStamp.load(std::memory_order_acquire)));
    }
    int Port = 0;

private:
    int fFd = -1;
    std::thread fThread;
    std::atomic<bool> fStop{false};
    std::atomic<long> fCount{0};
    std::atomic<Clock::rep> fStamp{0};
};

double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

void Click(QWidget* w) {
    const QPointF at = QRectF(w->rect()).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(w, &release);
}

void BM_ClickToDatagram(benchmark::State& state) {
    TStampingDevice device;
    TTerminal terminal;
    Terminal = &terminal;
    Terminal->Ports = &PortListHooks;
    Terminal->Instruments = &SKInstrumentHooks;
    auto* sheet = new TSheetBase;
    sheet->resize(400, 300);
    SheetList = {sheet};
    CurrentSheet = sheet;
    TSKButton::BuildFileSet();
    auto* button = static_cast<TSKButton*>(TSKButton::CreateInstance());
    button->SetSource("#5");
    sheet->show();
    button->show();
    TUDPPort* port = TUDPPort::AddUDPPort();
    port->SetLocalIP("127.0.0.1");
    port->SetLocalPort("0");
    port->SetPeerIP("127.0.0.1");
    port->SetPeerPort(std::to_string(device.Port));
    CompileAll();
    Terminal->Connect();
    if (!Terminal->IsConnected()) {
        state.SkipWithError("cannot connect");
        return;
    }
    QUdpSocket bare;
    const QByteArray text("#5F1;");
    QApplication::processEvents();

    std::vector<double> clicks, bares;
    for (auto _ : state) {
        long n = device.Count();
        auto t0 = Clock::now();
        bare.writeDatagram(text, QHostAddress::LocalHost, quint16(device.Port));
        bares.push_back(std::chrono::duration<double, std::micro>(device.WaitPast(n) - t0).count());

        n = device.Count();
        t0 = Clock::now();
        Click(button->PushButton());
        const Clock::time_point arrived = device.WaitPast(n);
        const double us = std::chrono::duration<double, std::micro>(arrived - t0).count();
        clicks.push_back(us);
        state.SetIterationTime(us / 1e6);
        // The send animations tick and end outside the measured part.
        QApplication::processEvents();
    }
    const double click = Median(clicks), plain = Median(bares);
    state.counters["click_median_us"] = click;
    state.counters["bare_median_us"] = plain;
    state.counters["program_part_us"] = click - plain;
    state.counters["ratio"] = plain > 0 ? click / plain : 0;

    Terminal->Disconnect();
    TSKPort::RemoveAll();
    delete button;
    delete sheet;
    SheetList.clear();
    CurrentSheet = nullptr;
    Terminal = nullptr;
}

BENCHMARK(BM_ClickToDatagram)->UseManualTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    BuildOperatorTable();
    BuildFunctionTable();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
