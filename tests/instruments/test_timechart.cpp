// The time chart: sampling by its timer thread with a clock the test moves, the point limit,
// the control channel over a real UDP socket, the time that continues across connections,
// paging (also while zoomed with the mouse), the range rules and deleting a running chart.
#include "ChartTestSupport.h"
#include "uSKTimeChart.h"

#include <QLabel>
#include <QTest>

#include <random>

using namespace skopra;
using namespace skopra::test;

namespace {

class TimeChartTest : public ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        if (!TSKTimeChart::FileSet)
            TSKTimeChart::BuildFileSet();
        TSKTimeChart::TimerClock = [this] { return clock.load(); };
        chart = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
        chart->SetSource("#5");
    }
    void TearDown() override {
        Terminal->Disconnect();
        ws.Clear();
        TSKTimeChart::TimerClock = nullptr;
    }
    // Moves the clock on by ms, one sampling period at a time, and lets the timer thread sample.
    void Advance(int ms) {
        const int step = chart->Timer().Interval();
        for (int t = 0; t < ms; t += step) {
            const double before = chart->SampleTime();
            clock += std::min(step, ms - t);
            if (chart->Timer().Running() && std::min(step, ms - t) == step)
                ASSERT_TRUE(WaitFor([&] { return chart->SampleTime() > before + 1e-9; }));
        }
    }
    // On screen at 600 x 400, laid out, as the user sees it.
    void ShowChart() {
        chart->SetWidth(600);
        chart->SetHeight(400);
        SheetList.front()->show();
        chart->show();
        chart->Plot()->replot();
    }
    std::vector<std::pair<double, double>> Points(int n) const {
        std::vector<std::pair<double, double>> p;
        for (auto it = chart->Graph(n)->data()->constBegin(); it != chart->Graph(n)->data()->constEnd(); ++it)
            p.emplace_back(it->key, it->value);
        return p;
    }

    std::atomic<std::int64_t> clock{100000};
    TSKTimeChart* chart = nullptr;
};

TEST_F(TimeChartTest, SamplesFivePointsPerSecondWithoutValuesArriving) {
    CompileAll();
    Terminal->Connect();
    Advance(1000);
    Terminal->RefreshAll();
    EXPECT_EQ(Points(1), (std::vector<std::pair<double, double>>{{0.2, 0}, {0.4, 0}, {0.6, 0}, {0.8, 0}, {1.0, 0}}));
    // A silent channel repeats its last value.
    ws.Receive("#5F3,5;");
    Advance(400);
    Terminal->RefreshAll();
    const auto p = Points(1);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_EQ(p[5], std::make_pair(1.2, 3.5));
    EXPECT_EQ(p[6], std::make_pair(1.4, 3.5));
}

TEST_F(TimeChartTest, EveryCurveInUseGetsItsValueAndTheOthersStayEmpty) {
    chart->SetCurveQty(3);
    chart->SetCurveSource(2, "#6*2");
    chart->SetCurveSource(3, "#7");
    chart->SetCurveSource(4, "#8");
    CompileAll();
    ws.Receive("#5F1;");
    ws.Receive("#6F2;");
    ws.Receive("#7F3;");
    ws.Receive("#8F4;");
    Terminal->Connect();
    Advance(200);
    Terminal->RefreshAll();
    EXPECT_EQ(Points(1), (std::vector<std::pair<double, double>>{{0.2, 1}}));
    EXPECT_EQ(Points(2), (std::vector<std::pair<double, double>>{{0.2, 4}}));
    EXPECT_EQ(Points(3), (std::vector<std::pair<double, double>>{{0.2, 3}}));
    EXPECT_TRUE(Points(4).empty());
    EXPECT_TRUE(chart->Graph(3)->visible());
    EXPECT_FALSE(chart->Graph(4)->visible());
}

TEST_F(TimeChartTest, At100001PointsThe5000OldestGo) {
    CompileAll();
    auto data = chart->Graph(1)->data();
    for (int i = 0; i < 100000; ++i)
        data->add(QCPGraphData(-100000.0 + i, i));
    Terminal->Connect();
    Terminal->RefreshAll();
    EXPECT_EQ(data->size(), 100000);
    Advance(200);
    Terminal->RefreshAll();
    EXPECT_EQ(data->size(), 95001);
    EXPECT_EQ(data->constBegin()->key, -95000.0);
    EXPECT_EQ((data->constEnd() - 1)->key, 0.2);
}

// A user-interface thread held up for long: every sample waits in the buffer up to a full curve;
// the rest is counted and shown.
TEST_F(TimeChartTest, SamplesOfALongStallAreKeptUpToAFullCurveAndTheRestCounted) {
    CompileAll();
    for (int i = 1; i <= TSKTimeChart::MaxPoints + 7; ++i)
        chart->SampleTick(std::int64_t(i) * 10);
    chart->Refresh();
    EXPECT_EQ(chart->Dropped(), 7);
    EXPECT_TRUE(chart->DroppedLabel()->isVisibleTo(chart));
    auto data = chart->Graph(1)->data();
    EXPECT_EQ(data->size(), TSKTimeChart::MaxPoints - TSKTimeChart::DropPoints);
    EXPECT_DOUBLE_EQ((data->constEnd() - 1)->key, TSKTimeChart::MaxPoints * 10 / 1000.0);
}

TEST_F(TimeChartTest, DisconnectedTimeDoesNotCount) {
    CompileAll();
    Terminal->Connect();
    Advance(1000);
    Terminal->Disconnect();
    ASSERT_TRUE(WaitFor([&] { return !chart->Timer().Running(); }));
    clock += 10000;
    Terminal->Connect();
    Advance(400);
    Terminal->RefreshAll();
    const auto p = Points(1);
    ASSERT_EQ(p.size(), 7u);
    EXPECT_DOUBLE_EQ(p[5].first, 1.2);
    EXPECT_DOUBLE_EQ(p[6].first, 1.4);
}

TEST_F(TimeChartTest, ControlChannelOverUdpClearsOrRestartsTheTime) {
    UdpLink link;
    chart->SetControlSource("#7");
    CompileAll();
    Terminal->Connect();
    ASSERT_TRUE(Terminal->IsConnected());
    Advance(1000);
    Terminal->RefreshAll();
    ASSERT_EQ(Points(1).size(), 5u);

    link.Send("#7Sclear;");
    Advance(200);
    Terminal->RefreshAll();
    // Cleared, and the next point continues at the running time.
    EXPECT_EQ(Points(1), (std::vector<std::pair<double, double>>{{1.2, 0}}));

    link.Send("#7SRESET;");
    Advance(200);
    Terminal->RefreshAll();
    EXPECT_TRUE(Points(1).empty());
    EXPECT_EQ(chart->SampleTime(), 0);
    Advance(200);
    Terminal->RefreshAll();
    EXPECT_EQ(Points(1), (std::vector<std::pair<double, double>>{{0.2, 0}}));
    // Other texts do nothing.
    link.Send("#7Snothing;");
    Advance(200);
    Terminal->RefreshAll();
    EXPECT_EQ(Points(1).size(), 2u);
}

TEST_F(TimeChartTest, TheWindowPagesByWholeWidths) {
    chart->SetDutyCycle(1);
    CompileAll();
    Terminal->Connect();
    Advance(20000);
    Terminal->RefreshAll();
    EXPECT_EQ(chart->Axis(0)->range(), QCPRange(0, 20));
    Advance(1000);
    Terminal->RefreshAll();
    EXPECT_EQ(chart->Axis(0)->range(), QCPRange(20, 40));
    EXPECT_EQ(chart->MarkSource(0)->DefaultExtentMin, 20);
}

TEST_F(TimeChartTest, PagingWhileZoomedIsCollectedAndAppliedWhenTheZoomIsLeft) {
    chart->SetDutyCycle(1);
    ShowChart();
    CompileAll();
    Terminal->Connect();
    Advance(5000);
    Terminal->RefreshAll();
    // A drag toward the bottom right zooms into the dragged rectangle.
    QCustomPlot* plot = chart->Plot();
    const QRect r = plot->axisRect()->rect();
    QTest::mousePress(plot, Qt::LeftButton, {}, r.topLeft() + QPoint(20, 20));
    QTest::mouseMove(plot, r.center());
    QTest::mouseRelease(plot, Qt::LeftButton, {}, r.center());
    ASSERT_TRUE(chart->Zoomed());
    const QCPRange zoomed = chart->Axis(0)->range();
    EXPECT_LT(zoomed.size(), 15);

    Advance(21000);
    Terminal->RefreshAll();
    EXPECT_EQ(chart->PendingShift(), 20);
    Advance(20000);
    Terminal->RefreshAll();
    EXPECT_EQ(chart->PendingShift(), 40);
    EXPECT_EQ(chart->Axis(0)->range(), zoomed);

    // A click leaves the zoom; the next tick applies what was collected.
    QTest::mouseClick(plot, Qt::LeftButton, {}, r.center());
    EXPECT_FALSE(chart->Zoomed());
    Terminal->RefreshAll();
    EXPECT_EQ(chart->Axis(0)->range(), QCPRange(40, 60));
    EXPECT_EQ(chart->PendingShift(), 0);
}

TEST_F(TimeChartTest, CtrlWheelZoomsAndRightDragPans) {
    ShowChart();
    QCustomPlot* plot = chart->Plot();
    const QPoint c = plot->axisRect()->rect().center();
    QWheelEvent wheel(c, plot->mapToGlobal(c), {}, {0, 120}, Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_TRUE(chart->Zoomed());
    EXPECT_NEAR(chart->Axis(0)->range().size(), 15, 1e-9);
    EXPECT_NEAR(chart->Axis(1)->range().size(), 7.5, 1e-9);

    // Right drag with Ctrl: only the time moves.
    const QCPRange y = chart->Axis(1)->range();
    const QCPRange x = chart->Axis(0)->range();
    QTest::mousePress(plot, Qt::RightButton, Qt::ControlModifier, c);
    QMouseEvent move(QEvent::MouseMove, c + QPoint(-50, 40), plot->mapToGlobal(c + QPoint(-50, 40)), Qt::NoButton,
                     Qt::RightButton, Qt::ControlModifier);
    QApplication::sendEvent(plot, &move);
    QTest::mouseRelease(plot, Qt::RightButton, Qt::ControlModifier, c + QPoint(-50, 40));
    EXPECT_GT(chart->Axis(0)->range().lower, x.lower);
    EXPECT_EQ(chart->Axis(1)->range(), y);
    // Without Ctrl the wheel is left to the worksheet.
    QWheelEvent plain(c, plot->mapToGlobal(c), {}, {0, 120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    const QCPRange before = chart->Axis(0)->range();
    QApplication::sendEvent(plot, &plain);
    EXPECT_EQ(chart->Axis(0)->range(), before);
}

struct TRangeCase {
    bool SetMin;
    double Value;
    double Min, Max;
};

TEST_F(TimeChartTest, RangeEndsThatWouldCrossArePushedApartByTheLastWidth) {
    // Starting from 0..20 (time) and 0..10 (axis 2) each time.
    const TRangeCase time[] = {{true, 30, 30, 50}, {true, 20, 20, 40}, {false, 0, -20, 0},
                               {false, -5, -25, -5}, {true, 5, 5, 20}, {false, 25, 0, 25}};
    for (const auto& c : time) {
        auto* t = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
        c.SetMin ? t->SetAxisMin(0, c.Value) : t->SetAxisMax(0, c.Value);
        EXPECT_EQ(t->AxisMin(0), c.Min) << c.Value;
        EXPECT_EQ(t->AxisMax(0), c.Max) << c.Value;
        EXPECT_EQ(t->Axis(0)->range(), QCPRange(c.Min, c.Max));
        t->SetAxisQty(2);
        c.SetMin ? t->SetAxisMin(2, c.Value / 2) : t->SetAxisMax(2, c.Value / 2);
        EXPECT_EQ(t->Axis(2)->range(), QCPRange(c.Min / 2, c.Max / 2)) << c.Value;
        delete t;
    }
    // The width kept is the last one set: 30..50 is 20 wide, then max 10 moves min to -10.
    chart->SetAxisMin(0, 30);
    chart->SetAxisMax(0, 10);
    EXPECT_EQ(chart->AxisMin(0), -10);
}

TEST_F(TimeChartTest, CurvesOnAxesAboveTheCountFallBackToAxisOne) {
    chart->SetCurveQty(3);
    chart->SetAxisQty(3);
    chart->SetCurveAxis(2, 3);
    chart->SetCurveAxis(3, 4);
    EXPECT_EQ(chart->CurveAxis(2), 3);
    EXPECT_EQ(chart->CurveAxis(3), 1);
    EXPECT_TRUE(chart->Axis(3)->visible());
    EXPECT_FALSE(chart->Axis(4)->visible());
    chart->SetAxisQty(2);
    EXPECT_EQ(chart->CurveAxis(2), 1);
    EXPECT_EQ(chart->Graph(2)->valueAxis(), chart->Axis(1));
    EXPECT_FALSE(chart->Axis(3)->visible());
    // An axis moved to the right keeps its curves and range.
    chart->SetCurveAxis(2, 2);
    chart->SetAxisMax(2, 50);
    chart->SetAxisLeft(2, false);
    EXPECT_EQ(chart->Axis(2)->axisType(), QCPAxis::atRight);
    EXPECT_EQ(chart->Graph(2)->valueAxis(), chart->Axis(2));
    EXPECT_EQ(chart->Axis(2)->range(), QCPRange(0, 50));
    EXPECT_EQ(chart->CurveAxis(2), 2);
}

TEST_F(TimeChartTest, MarkTextsFollowDecimalsAndZoom) {
    chart->SetAxisDecimals(1, 2);
    chart->SetAxisFixDecimal(1, true);
    TFixedIntervalChartSource* s = chart->MarkSource(1);
    EXPECT_EQ(chart->MarkText(s, 1.23456, 1), "1,23");
    EXPECT_EQ(chart->MarkText(s, 2, 1), "2,00");
    // Zoomed in ten times: one decimal more.
    EXPECT_EQ(chart->MarkText(s, 1.23456, 10), "1,235");
    EXPECT_EQ(chart->MarkText(s, 1.23456, 0.1), "1,23");
    // Axes not in use and foreign sources get no text.
    EXPECT_EQ(chart->MarkText(chart->MarkSource(2), 1, 1), "");
    TFixedIntervalChartSource other;
    EXPECT_EQ(chart->MarkText(&other, 1, 1), "");
    // The plot shows them.
    chart->SetWidth(600);
    chart->SetHeight(400);
    chart->Plot()->replot();
    EXPECT_EQ(chart->Axis(1)->tickVectorLabels().front(), "0,00");
}

struct TAxisCase {
    double Min, Max;
    int Spacing;
    QString First, Last; // mark texts
};

// Regression: a value range 0..1 in 5 intervals showed marks up to 0,8 only.
TEST_F(TimeChartTest, AxisMarksReachBothEndsOfTheRange) {
    const TAxisCase cases[] = {
        {0, 1, 5, "0", "1"},   {-1, 1, 5, "-1", "1"},         {0, 0.3, 3, "0", "0,3"},       {20, 50, 6, "20", "50"},
        {0, 0.7, 7, "0", "0,7"}, {1e15, 4e15, 3, "1E15", "4E15"}, {1e-9, 3e-9, 4, "1E-9", "3E-9"},
    };
    chart->SetWidth(600);
    chart->SetHeight(400);
    for (const TAxisCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.Min) + ".." + std::to_string(c.Max) + " / " + std::to_string(c.Spacing));
        // The X axis has its range as the marks' default extent, a value axis its own.
        for (int a : {0, 1}) {
            chart->SetAxisMax(a, 1e6);
            chart->SetAxisMin(a, c.Min);
            chart->SetAxisMax(a, c.Max);
            chart->SetAxisSpacing(a, c.Spacing);
        }
        chart->Plot()->replot();
        for (int a : {0, 1}) {
            const QVector<double> ticks = chart->Axis(a)->tickVector();
            const QVector<QString> labels = chart->Axis(a)->tickVectorLabels();
            ASSERT_EQ(ticks.size(), c.Spacing + 1) << a;
            EXPECT_DOUBLE_EQ(ticks.front(), c.Min) << a;
            EXPECT_DOUBLE_EQ(ticks.back(), c.Max) << a;
            EXPECT_EQ(labels.front(), c.First) << a;
            EXPECT_EQ(labels.back(), c.Last) << a;
        }
    }
}

TEST_F(TimeChartTest, ClockTimeMarksUseTheirFormats) {
    const QDateTime t(QDate(2024, 3, 7), QTime(9, 5, 4, 12));
    EXPECT_EQ(FormatDateTimeText("s\".\"zzz", t), "4.012");
    EXPECT_EQ(FormatDateTimeText("nn\".\"ss", t), "05.04");
    EXPECT_EQ(FormatDateTimeText("hh\":\"nn", t), "09:05");
    EXPECT_EQ(FormatDateTimeText("dd\".\" hh\":\"00", t), "07. 09:00");
    EXPECT_EQ(FormatDateTimeText("dd\".\"mm\".\"", t), "07.03.");
    EXPECT_EQ(FormatDateTimeText("mm\".\"yyyy", t), "03.2024");
    EXPECT_EQ(FormatDateTimeText("hh:mm", t), "09:05");

    chart->SetUseTimeDate(true);
    chart->SetWidth(600);
    chart->SetHeight(400);
    chart->Plot()->replot();
    // A window of 20 s shows seconds as minutes.seconds.
    const auto labels = chart->Axis(0)->tickVectorLabels();
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_TRUE(QRegularExpression("^\\d\\d\\.\\d\\d$").match(labels.front()).hasMatch()) << labels.front().toStdString();
}

TEST_F(TimeChartTest, DeletingARunningChartStopsItsTimer) {
    // Real clock, a fast period and values arriving on another thread while it samples.
    TSKTimeChart::TimerClock = nullptr;
    auto* running = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
    running->SetSource("#5");
    running->SetCurveQty(2);
    running->SetCurveSource(2, "#6");
    running->SetDutyCycle(0.01);
    CompileAll();
    Terminal->Connect();
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        for (int i = 0; !stop; ++i) {
            std::lock_guard g(Terminal->Lock);
            ws.Receive("#5F" + std::to_string(i) + ";");
            ws.Receive("#6F" + std::to_string(-i) + ";");
        }
    });
    ASSERT_TRUE(WaitFor([&] { return running->SampleTime() > 0.1; }));
    Terminal->RefreshAll();
    stop = true;
    reader.join();
    delete running;
    // The thread is gone with it: nothing samples into freed memory.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Terminal->RefreshAll();
}

// The chart hands its points to the painter in one call; they must cover the pixels the plain
// graph covers with one rectangle each, for the chart's own style and other square sizes.
TEST_F(TimeChartTest, PointsLookAsThePlainGraphDrawsThem) {
    QCPGraph* real = chart->Graph(1);
    ASSERT_NE(dynamic_cast<TSquarePoints<QCPGraph>*>(real), nullptr);
    for (const double size : {real->scatterStyle().size(), 1.0, 3.0, 4.0, 5.0}) {
        const auto picture = [&](bool own) {
            QCustomPlot plot;
            plot.resize(400, 300);
            plot.xAxis->setRange(0, 2000);
            plot.yAxis->setRange(-1.1, 1.1);
            QCPGraph* g = own ? new TSquarePoints<QCPGraph>(plot.xAxis, plot.yAxis)
                              : new QCPGraph(plot.xAxis, plot.yAxis);
            g->setPen(real->pen());
            g->setAntialiased(real->antialiased());
            g->setAntialiasedScatters(real->antialiasedScatters());
            g->setAdaptiveSampling(real->adaptiveSampling());
            QCPScatterStyle style = real->scatterStyle();
            style.setSize(size);
            g->setScatterStyle(style);
            std::mt19937 rng(11);
            std::uniform_real_distribution<double> noise(-0.1, 0.1);
            for (int i = 0; i < 100001; ++i) // some values above and below the plot
                g->addData(i * 0.02, std::sin(i * 0.001) * 1.15 + noise(rng));
            return plot.toPixmap(400, 300).toImage();
        };
        const QImage plain = picture(false), own = picture(true);
        long differ = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x)
                differ += plain.pixel(x, y) != own.pixel(x, y);
        EXPECT_EQ(differ, 0) << "size " << size;
    }
}

} // namespace
