// The XY chart: points from passive Y and active X commands, the control channel over a real
// UDP socket, lines, axes and the compile state.
#include "ChartTestSupport.h"
#include "uSKXYChart.h"

#include <QElapsedTimer>
#include <QLabel>

#include <random>

using namespace skopra;
using namespace skopra::test;

namespace {

class XYChartTest : public ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        if (!TSKXYChart::FileSet)
            TSKXYChart::BuildFileSet();
        chart = static_cast<TSKXYChart*>(TSKXYChart::CreateInstance());
        chart->SetSource("#1");
        chart->SetCurveQty(2);
        chart->SetCurveSource(1, "#2");
        chart->SetCurveSource(2, "#3");
        CompileAll();
    }
    void TearDown() override {
        Terminal->Disconnect();
        ws.Clear();
    }
    std::vector<std::pair<double, double>> Points(int n) const {
        std::vector<std::pair<double, double>> p;
        for (auto it = chart->Curve(n)->data()->constBegin(); it != chart->Curve(n)->data()->constEnd(); ++it)
            p.emplace_back(it->key, it->value);
        return p;
    }
    void Receive(std::initializer_list<const char*> commands) {
        for (const char* c : commands)
            ws.Receive(c);
        Terminal->RefreshAll();
    }
    TSKXYChart* chart = nullptr;
};

using TPoints = std::vector<std::pair<double, double>>;

TEST_F(XYChartTest, YValuesFirstThenXAddsOnePointPerCurve) {
    Terminal->Connect();
    Receive({"#2F5;", "#3F7;", "#1F1;"});
    EXPECT_EQ(Points(1), (TPoints{{1, 5}}));
    EXPECT_EQ(Points(2), (TPoints{{1, 7}}));
    // A Y value alone adds nothing; X first takes the previous Y values; a repeated X adds again.
    Receive({"#2F6;"});
    EXPECT_EQ(Points(1).size(), 1u);
    Receive({"#1F2;", "#3F8;", "#1F2;"});
    EXPECT_EQ(Points(1), (TPoints{{1, 5}, {2, 6}, {2, 6}}));
    EXPECT_EQ(Points(2), (TPoints{{1, 7}, {2, 7}, {2, 8}}));
    EXPECT_TRUE(Points(3).empty());
}

TEST_F(XYChartTest, PointsKeepTheirOrderWhateverTheirX) {
    Terminal->Connect();
    Receive({"#2F0;", "#1F3;", "#2F1;", "#1F1;", "#2F2;", "#1F2;"});
    // The line runs through the points in the order they came.
    EXPECT_EQ(Points(1), (TPoints{{3, 0}, {1, 1}, {2, 2}}));
}

// A busy tick's rows all reach the curves up to the point limit; what is beyond it is counted and
// shown. Past the limit each curve keeps its newest points, dropping the oldest 5 % at once.
TEST_F(XYChartTest, EveryRowOfABusyTickIsKeptUpToThePointLimit) {
    chart->SetPointLimit(1000);
    Terminal->Connect();
    for (int i = 0; i < 1500; ++i) {
        ws.Receive("#2F" + std::to_string(-i) + ";");
        ws.Receive("#1F" + std::to_string(i) + ";");
    }
    Terminal->RefreshAll();
    ASSERT_EQ(Points(1).size(), 1000u);
    EXPECT_EQ(Points(1).back(), std::make_pair(999.0, -999.0));
    EXPECT_EQ(chart->Dropped(), 500);
    EXPECT_TRUE(chart->DroppedLabel()->isVisibleTo(chart));
    EXPECT_TRUE(chart->DroppedLabel()->text().endsWith(" 500")) << chart->DroppedLabel()->text().toStdString();

    for (int i = 1500; i < 1600; ++i)
        ws.Receive("#1F" + std::to_string(i) + ";");
    Terminal->RefreshAll();
    // 0..999 and 1500..1599 make 1 100 points: the newest 950 stay.
    ASSERT_EQ(Points(1).size(), 950u);
    EXPECT_EQ(Points(1).front().first, 150);
    EXPECT_EQ(Points(1).back().first, 1599);
    EXPECT_EQ(Points(2).size(), 950u);
    EXPECT_EQ(chart->Dropped(), 500); // nothing more lost
    // Clearing the curves forgets the loss with them.
    chart->ResetValue();
    EXPECT_EQ(chart->Dropped(), 0);
    EXPECT_FALSE(chart->DroppedLabel()->isVisibleTo(chart));
}

// A device sending 1 000 rows a second over UDP: the refresh timer of the real connection draws
// every 400 ms, and every row arrives on the curves in order.
TEST_F(XYChartTest, EveryRowArrivesAtAThousandRowsASecond) {
    UdpLink link;
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    constexpr int Rows = 2500;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Rows; ++i) {
        while (clock.nsecsElapsed() < qint64(i) * 1000000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        link.SendRaw("#2F" + std::to_string(-i) + ";#1F" + std::to_string(i) + ";");
    }
    ASSERT_TRUE(WaitFor([&] { return Points(1).size() >= std::size_t(Rows); })) << Points(1).size();
    const TPoints points = Points(1);
    ASSERT_EQ(points.size(), std::size_t(Rows));
    for (int i = 0; i < Rows; ++i)
        ASSERT_EQ(points[std::size_t(i)], std::make_pair(double(i), double(-i))) << i;
    EXPECT_EQ(chart->Dropped(), 0);
}

TEST_F(XYChartTest, PointLimitIsClampedAndStoredOnlyWhenNotTheDefault) {
    const auto limitLine = [](TSKXYChart* c) {
        for (const std::string& l : SaveLines(*TSKXYChart::FileSet, c))
            if (l.starts_with("pointLimit"))
                return l;
        return std::string();
    };
    EXPECT_EQ(chart->PointLimit(), 1000000);
    EXPECT_EQ(limitLine(chart), ""); // older projects save as before
    const std::pair<int, int> cases[] = {{5000, 5000}, {10, 1000}, {2000000000, 10000000}, {1000000, 1000000}};
    for (auto [set, got] : cases) {
        chart->SetPointLimit(set);
        EXPECT_EQ(chart->PointLimit(), got) << set;
    }
    chart->SetPointLimit(25000);
    EXPECT_EQ(limitLine(chart), "pointLimit 25000");
    auto* copy = static_cast<TSKXYChart*>(TSKXYChart::CreateInstance());
    LoadLines(*TSKXYChart::FileSet, copy, {"pointLimit 25000"});
    EXPECT_EQ(copy->PointLimit(), 25000);
}

// A long chart is drawn to the screen in turns of a limited time; once done, the screen shows
// what drawing every point at once shows.
TEST_F(XYChartTest, ALongChartIsDrawnInTurnsAndEndsAsThePlainPicture) {
    const int budget = TSKXYChart::DrawBudgetMs;
    TSKXYChart::DrawBudgetMs = 2;
    chart->SetWidth(500);
    chart->SetHeight(400);
    chart->SetCurveQty(3);
    chart->SetAxisMax(0, 100);
    chart->SetAxisMin(1, -1);
    chart->SetAxisMax(1, 1);
    std::mt19937 rng(9);
    std::normal_distribution<double> step(0, 1);
    for (int n = 1; n <= 3; ++n) {
        double x = 50, y = 0;
        for (int i = 0; i < 150000; ++i) {
            x = std::clamp(x + step(rng), -5.0, 105.0);
            y = std::clamp(y + step(rng) * 0.02, -1.1, 1.1);
            chart->Curve(n)->data()->add(QCPCurveData(i, x, y));
        }
    }
    const auto behind = [&] {
        bool b = false;
        for (int n = 1; n <= 3; ++n)
            b = b || chart->Curve(n)->Behind();
        return b;
    };
    chart->window()->show();
    QApplication::processEvents();
    QCustomPlot* plot = chart->Plot();
    plot->replot(QCustomPlot::rpImmediateRefresh);
    EXPECT_TRUE(behind()); // 450 000 points take far longer than 2 ms
    int turns = 1;
    while (behind() && turns < 100000) {
        plot->replot(QCustomPlot::rpImmediateRefresh);
        ++turns;
    }
    EXPECT_FALSE(behind());
    EXPECT_GT(turns, 2);
    const QImage screen = plot->grab().toImage().convertToFormat(QImage::Format_RGB32);
    for (int n = 1; n <= 3; ++n)
        chart->Curve(n)->Exporting = true;
    const QImage plain = plot->toPixmap(plot->width(), plot->height()).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(screen.size(), plain.size());
    long differ = 0;
    for (int y = 0; y < plain.height(); ++y)
        for (int x = 0; x < plain.width(); ++x)
            differ += screen.pixel(x, y) != plain.pixel(x, y);
    EXPECT_LT(differ, plain.width() * plain.height() / 200);
    TSKXYChart::DrawBudgetMs = budget;
}

TEST_F(XYChartTest, ControlChannelOverUdpClearsAndResets) {
    UdpLink link;
    chart->SetControlSource("#7");
    CompileAll();
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    Receive({"#2F5;", "#1F1;"});
    ASSERT_EQ(Points(1).size(), 1u);
    link.Send("#7Sclear;");
    Terminal->RefreshAll();
    EXPECT_TRUE(Points(1).empty());

    Receive({"#1F2;"});
    link.Send("#7SCLEAR;");
    Terminal->RefreshAll();
    EXPECT_TRUE(Points(1).empty());

    // Reset also brings back the X range the user zoomed away from and drops rows still waiting.
    Receive({"#1F3;"});
    chart->Axis(0)->setRange(5, 6);
    chart->UserChangedView();
    link.Send("#7SReset;");
    ws.Receive("#1F4;");
    Terminal->RefreshAll();
    EXPECT_TRUE(Points(1).empty());
    EXPECT_FALSE(chart->Zoomed());
    EXPECT_EQ(chart->Axis(0)->range(), QCPRange(0, 20));
}

TEST_F(XYChartTest, WithoutLinesOnlyThePointsShow) {
    EXPECT_TRUE(chart->LineVisible());
    chart->SetLineVisible(false);
    EXPECT_FALSE(chart->LineVisible());
    for (int n = 1; n <= TSKChart::MaxCurves; ++n) {
        EXPECT_EQ(chart->Curve(n)->pen().style(), Qt::NoPen);
        EXPECT_EQ(chart->Curve(n)->scatterStyle().shape(), QCPScatterStyle::ssSquare);
    }
    // Colour and width survive and come back with the line.
    chart->SetCurveColor(2, 0x0000FF);
    chart->SetCurveStrength(2, 70);
    chart->SetLineVisible(true);
    EXPECT_EQ(chart->Curve(2)->pen().color(), QColor(0xFF, 0, 0));
    EXPECT_EQ(chart->Curve(2)->pen().width(), 50);
    EXPECT_EQ(chart->Curve(2)->pen().style(), Qt::SolidLine);
}

TEST_F(XYChartTest, CurvesOnRemovedAxesGoToAxisOne) {
    chart->SetAxisQty(2);
    chart->SetCurveAxis(2, 4);
    EXPECT_EQ(chart->CurveAxis(2), 1);
    chart->SetCurveAxis(2, 2);
    EXPECT_EQ(chart->CurveAxis(2), 2);
    chart->SetAxisQty(1);
    EXPECT_EQ(chart->CurveAxis(2), 1);
    EXPECT_EQ(chart->Curve(2)->valueAxis(), chart->Axis(1));
}

TEST_F(XYChartTest, XRangeRules) {
    chart->SetAxisMin(0, 30);
    EXPECT_EQ(chart->AxisMax(0), 50);
    EXPECT_EQ(chart->Axis(0)->range(), QCPRange(30, 50));
    EXPECT_EQ(chart->MarkSource(0)->DefaultExtentMin, 30);
    EXPECT_EQ(chart->MarkSource(0)->DefaultExtentMax, 50);
}

struct TStateCase {
    const char* X;
    const char* Y1;
    const char* Y2;
    TColor Expected;
};

TEST_F(XYChartTest, CompileStateOverXAndTheCurvesInUse) {
    const TStateCase cases[] = {
        {"", "", "", clCompileEmpty},      {"#1", "#2", "", clCompileValid},
        {"", "#2", "", clCompileInvalid},  {"#1", "#2+", "", clCompileInvalid},
        {"#1+", "", "", clCompileInvalid}, {"#1", "", "#3", clCompileValid},
    };
    for (const auto& c : cases) {
        chart->SetSource(c.X);
        chart->SetCurveSource(1, c.Y1);
        chart->SetCurveSource(2, c.Y2);
        // A formula of a curve not in use does not count.
        chart->SetCurveSource(3, "#(");
        CompileAll();
        chart->ShowCompileState();
        EXPECT_EQ(chart->Frame->PenColor, c.Expected) << c.X << " " << c.Y1 << " " << c.Y2;
    }
}

} // namespace

namespace {

// The chart's curve leaves out points that fall on pixels already drawn; the picture must be the
// one a plain curve draws with every point.
TEST(XYCurvePicture, LooksLikeThePlainCurveWithEveryPoint) {
    auto picture = [](bool own, bool lines) {
        QCustomPlot plot;
        plot.resize(400, 300);
        plot.xAxis->setRange(0, 100);
        plot.yAxis->setRange(-1, 1);
        QCPCurve* c = own ? new TSKXYCurve(plot.xAxis, plot.yAxis) : new QCPCurve(plot.xAxis, plot.yAxis);
        c->setAntialiased(false);
        c->setAntialiasedScatters(false);
        c->setPen(lines ? QPen(Qt::red, 1) : QPen(Qt::NoPen));
        QCPScatterStyle s(QCPScatterStyle::ssSquare, Qt::blue, Qt::blue, 2);
        s.setPen(Qt::NoPen);
        c->setScatterStyle(s);
        std::mt19937 rng(3);
        std::normal_distribution<double> step(0, 0.3);
        double x = 50, y = 0;
        for (int i = 0; i < 20000; ++i) {
            x = std::clamp(x + step(rng), -10.0, 110.0); // some points outside the plot
            y = std::clamp(y + step(rng) * 0.05, -1.2, 1.2);
            c->addData(i, x, y);
        }
        return plot.toPixmap(400, 300).toImage();
    };
    for (bool lines : {true, false}) {
        const QImage plain = picture(false, lines), own = picture(true, lines);
        ASSERT_EQ(plain.size(), own.size());
        long differ = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                differ += plain.pixel(x, y) != own.pixel(x, y);
        EXPECT_LT(differ, plain.width() * plain.height() / 200) << "lines " << lines;
        if (qEnvironmentVariableIsSet("SKOPRA_SAVE_PICTURES")) {
            plain.save(QString("/tmp/xy_plain_%1.png").arg(lines));
            own.save(QString("/tmp/xy_own_%1.png").arg(lines));
        }
    }
}

// A long curve keeps its picture and draws only what was added; after growing in steps, and
// after the view changed, it must look as if drawn at once.
TEST(XYCurvePicture, GrowingInStepsLooksLikeDrawingAtOnce) {
    const int saved = TSKXYCurve::KeepPictureFrom;
    TSKXYCurve::KeepPictureFrom = 100;
    QCustomPlot grown, once;
    TSKXYCurve* curves[2];
    for (QCustomPlot* plot : {&grown, &once}) {
        plot->resize(400, 300);
        plot->xAxis->setRange(0, 100);
        plot->yAxis->setRange(-1, 1);
        auto* c = new TSKXYCurve(plot->xAxis, plot->yAxis);
        c->setAntialiased(false);
        c->setAntialiasedScatters(false);
        c->setPen(QPen(Qt::red, 1));
        QCPScatterStyle s(QCPScatterStyle::ssSquare, Qt::blue, Qt::blue, 3);
        s.setPen(Qt::NoPen);
        c->setScatterStyle(s);
        curves[plot == &once] = c;
    }
    std::mt19937 rng(5);
    std::normal_distribution<double> step(0, 2);
    double x = 50, y = 0;
    int t = 0;
    auto add = [&](int n) {
        for (int i = 0; i < n; ++i, ++t) {
            x = std::clamp(x + step(rng), -10.0, 110.0);
            y = std::clamp(y + step(rng) * 0.02, -1.2, 1.2);
            for (TSKXYCurve* c : curves)
                c->addData(t, x, y);
        }
    };
    const auto differing = [](const QImage& a, const QImage& b) {
        long n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    add(150);
    grown.toPixmap(400, 300);
    for (int k = 0; k < 4; ++k) {
        add(300 + k);
        grown.toPixmap(400, 300); // draws only the new points
    }
    EXPECT_EQ(differing(grown.toPixmap(400, 300).toImage(), once.toPixmap(400, 300).toImage()), 0);
    // A new view draws everything again; so does a curve that lost its points.
    for (QCustomPlot* plot : {&grown, &once})
        plot->xAxis->setRange(20, 80);
    add(50);
    EXPECT_EQ(differing(grown.toPixmap(400, 300).toImage(), once.toPixmap(400, 300).toImage()), 0);
    for (TSKXYCurve* c : curves)
        c->data()->removeBefore(600);
    add(200);
    EXPECT_EQ(differing(grown.toPixmap(400, 300).toImage(), once.toPixmap(400, 300).toImage()), 0);
    TSKXYCurve::KeepPictureFrom = saved;
}

} // namespace
