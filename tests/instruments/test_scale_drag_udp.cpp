// Dragging the analog slider and the bar graph with real mouse events sends the picked value
// over a real UDP interface on 127.0.0.1; a drag released outside the band sends nothing and
// puts the slider or bar back to the last value sent.
#include "PortTestSupport.h"
#include "TestWorkspace.h"
#include "uSKAnalogDisp.h"
#include "uSKBarGraph.h"

#include <QTest>

using namespace skopra;
using test::UdpPeer;

namespace {

class ScaleDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        FormatSettings.DecimalSeparator = ',';
        if (!TSKAnalogDisp::FileSet)
            TSKAnalogDisp::BuildFileSet();
        if (!TSKBargraph::FileSet)
            TSKBargraph::BuildFileSet();
        Terminal->Ports = &PortListHooks;
        StartSendAnim = [this](TSKElement& host, int kind) { Anims.emplace_back(&host, kind); };
        CurrentSheet->resize(600, 400);
        CurrentSheet->show();
        port = TUDPPort::AddUDPPort();
        port->SetLocalIP("127.0.0.1");
        port->SetLocalPort("0");
        port->SetPeerIP("127.0.0.1");
        port->SetPeerPort(std::to_string(device.Port));
    }
    void TearDown() override {
        Terminal->Disconnect();
        TSKPort::RemoveAll();
        StartSendAnim = nullptr;
    }
    void Connect() {
        CompileAll();
        Terminal->Connect();
        ASSERT_TRUE(Terminal->IsConnected());
    }
    // Press at from, move through the points, release at the last one.
    static void Drag(QWidget* w, QPoint from, std::initializer_list<QPoint> path) {
        QTest::mousePress(w, Qt::LeftButton, {}, from);
        QPoint last = from;
        for (QPoint p : path) {
            QTest::mouseMove(w, p);
            last = p;
        }
        QTest::mouseRelease(w, Qt::LeftButton, {}, last);
    }

    UdpPeer device;
    test::TWorkspace ws;
    TUDPPort* port = nullptr;
    std::vector<std::pair<TSKElement*, int>> Anims;
};

TEST_F(ScaleDragTest, SliderSendsTheSnappedValueOnceOnRelease) {
    auto* disp = static_cast<TSKAnalogDisp*>(TSKAnalogDisp::CreateInstance());
    disp->show();
    disp->SetMode(smOut);
    disp->SetOutSource("#60");
    Connect();
    TAnalogDisp* scale = disp->Scale();
    const int s0 = scale->ScaleStart, span = scale->ScaleEnd - s0, mid = scale->height() / 2;

    // 20 slider steps on 0..100: only multiples of 5; nothing is sent while moving.
    Drag(scale, {s0 + span / 10, mid}, {{s0 + span / 3, mid}, {s0 + span * 33 / 100, mid}});
    EXPECT_EQ(device.Receive(), "#60F35;");
    EXPECT_EQ(device.Receive(200), "");
    EXPECT_DOUBLE_EQ(scale->SliderPos(), 0.35);
    EXPECT_DOUBLE_EQ(disp->OutElement()->LastValue, 35);
    ASSERT_EQ(Anims.size(), 1u);
    EXPECT_EQ(Anims.back(), std::make_pair(static_cast<TSKElement*>(disp), 1));

    // Beyond the end: the end value, with the locale's decimal separator when it has decimals.
    disp->SetMaxScale(0.5);
    Drag(scale, {scale->width() + 40, mid}, {});
    EXPECT_EQ(device.Receive(), "#60F0,5;");

    // Released below the control: nothing sent, back to the last value sent.
    Drag(scale, {s0 + span / 5, mid}, {{s0 + span / 5, scale->height() + 30}});
    EXPECT_EQ(device.Receive(300), "");
    EXPECT_DOUBLE_EQ(scale->SliderPos(), 1.0);
    EXPECT_EQ(Anims.size(), 2u);
}

TEST_F(ScaleDragTest, VerticalSliderCountsFromTheBottom) {
    auto* disp = static_cast<TSKAnalogDisp*>(TSKAnalogDisp::CreateInstance());
    disp->show();
    disp->SetMode(smInOut);
    disp->SetVert(true);
    disp->SetOutSource("#61");
    disp->SetMinScale(-10);
    disp->SetMaxScale(10);
    disp->SetSlideSteps(4);
    Connect();
    TAnalogDisp* scale = disp->Scale();
    const int s1 = scale->ScaleEnd, span = s1 - scale->ScaleStart, mid = scale->width() / 2;
    Drag(scale, {mid, s1 - span * 3 / 4}, {});
    EXPECT_EQ(device.Receive(), "#61F5;");
    // Sideways out of the band cancels.
    Drag(scale, {mid, s1}, {{scale->width() + 10, s1}});
    EXPECT_EQ(device.Receive(300), "");
    EXPECT_DOUBLE_EQ(scale->SliderPos(), 0.75);
}

TEST_F(ScaleDragTest, BarSendsOnReleaseAndACancelledDragReturnsToTheLastValue) {
    auto* bar = static_cast<TSKBargraph*>(TSKBargraph::CreateInstance());
    bar->show();
    bar->SetOutSource("#62");
    Connect();
    TBargraph* b = bar->Bar();
    const int x = b->width() / 2, start = b->BarStart(), end = b->BarEnd();
    // The middle of a 10-step bar on 0..100 sends 50.
    Drag(b, {x, end - 5}, {{x, (start + end) / 2}});
    EXPECT_EQ(device.Receive(), "#62F50;");
    EXPECT_EQ(b->Lit(), 5);
    EXPECT_EQ(Anims.back(), std::make_pair(static_cast<TSKElement*>(bar), 1));
    // Snapped to steps: 0.27 of the way lights 3 steps and sends 30.
    Drag(b, {x, end - (end - start) * 27 / 100}, {});
    EXPECT_EQ(device.Receive(), "#62F30;");
    // Out sideways: back to 30, nothing sent; a right button does nothing.
    Drag(b, {x, start}, {{-20, start}});
    EXPECT_EQ(b->Lit(), 3);
    QTest::mouseClick(b, Qt::RightButton, {}, {x, start});
    EXPECT_EQ(device.Receive(300), "");
    EXPECT_EQ(b->Lit(), 3);
    // In mode in the bar cannot be dragged.
    bar->SetMode(0);
    Drag(b, {x, start}, {});
    EXPECT_EQ(device.Receive(300), "");
}

TEST_F(ScaleDragTest, AnimationsTellWhyNothingWasSent) {
    auto* bar = static_cast<TSKBargraph*>(TSKBargraph::CreateInstance());
    bar->show();
    bar->SetOutSource("#62+1");
    auto* disp = static_cast<TSKAnalogDisp*>(TSKAnalogDisp::CreateInstance());
    disp->show();
    disp->SetMode(smOut);
    disp->SetOutSource("#63");
    CompileAll();
    // Not connected: kind 2.
    EXPECT_EQ(disp->SendSliderValue(0.5), 2);
    EXPECT_EQ(bar->SendBarValue(0.5), 2);
    Connect();
    // No valid output channel: kind 3.
    EXPECT_EQ(bar->SendBarValue(0.5), 3);
    EXPECT_EQ(disp->SendSliderValue(0.25), 1);
    EXPECT_EQ(device.Receive(), "#63F25;");
    EXPECT_EQ(device.Receive(200), "");
    for (auto [host, kind] : Anims)
        EXPECT_TRUE(host == bar || host == disp);
}

} // namespace
