// Saving a chart from its context menu, opened with a right click on the plot: the picture as PNG,
// SVG or PDF at the chart's size or a chosen one, the data as CSV with every point of every curve
// under its curve's and axes' names, and a failure that says why.
#include "ChartTestSupport.h"
#include "uPlotExport.h"
#include "uSKTimeChart.h"
#include "uSKXYChart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>

using namespace skopra;
using namespace skopra::test;

namespace {

class ChartExportTest : public ChartFixture {
protected:
    void SetUp() override {
        ChartFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        EEDialogs.File = [this](const QString&, const QString&, const QString& filter, bool save, QString& path) {
            filters.push_back(filter);
            EXPECT_TRUE(save);
            path = chosen;
            return !chosen.isEmpty();
        };
        PlotExportDialogs.Size = [this](QSize& size) {
            offered = size;
            if (wanted.isValid())
                size = wanted;
            return true;
        };
        PlotExportDialogs.Failure = [this](const QString& text) { failures.push_back(text); };
    }
    void TearDown() override {
        EEDialogs.File = nullptr;
        PlotExportDialogs = {};
        ws.Clear();
    }
    // The XY chart of the tests: X #1, curves #2 and #3, three rows of points.
    TSKXYChart* XYChart() {
        auto* c = static_cast<TSKXYChart*>(TSKXYChart::CreateInstance());
        c->SetWidth(420);
        c->SetHeight(300);
        c->SetSource("#1");
        c->SetCurveQty(2);
        c->SetCurveSource(1, "#2");
        c->SetCurveSource(2, "#3");
        c->SetAxisTitle(0, "Weg");
        CompileAll();
        Terminal->Connect();
        for (const char* command : {"#2F5;", "#3F-1;", "#1F1;", "#2F6,5;", "#1F2;", "#3F7;", "#1F3,25;"})
            ws.Receive(command);
        Terminal->RefreshAll();
        Terminal->Disconnect();
        return c;
    }
    // Opens the context menu as a user does and picks the entry.
    void Pick(TSKChart* chart, const char* entry) {
        const QPoint at = chart->Plot()->rect().center();
        QTest::mousePress(chart->Plot(), Qt::RightButton, {}, at);
        QTest::mouseRelease(chart->Plot(), Qt::RightButton, {}, at);
        ASSERT_NE(chart->Menu(), nullptr);
        ASSERT_TRUE(chart->Menu()->isVisible());
        auto* action = chart->Menu()->findChild<QAction*>(entry);
        ASSERT_NE(action, nullptr) << entry;
        chart->Menu()->hide();
        action->trigger();
    }
    QString Path(const QString& name) const { return dir.filePath(name); }

    QTemporaryDir dir;
    QString chosen;
    QSize wanted, offered;
    std::vector<QString> filters, failures;
};

TEST_F(ChartExportTest, TheMenuOffersBothAndCancellingWritesNothing) {
    TSKXYChart* chart = XYChart();
    chosen.clear();
    Pick(chart, "MenuItem_SaveImage");
    const QList<QAction*> actions = chart->Menu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->text(), "Bild speichern");
    EXPECT_EQ(actions[1]->text(), "Daten speichern");
    // Cancelled in the file dialog: nothing written, nothing reported.
    EXPECT_TRUE(failures.empty());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

struct TPictureCase {
    const char* Name;
    QSize Wanted; // invalid: the chart's size
};

TEST_F(ChartExportTest, PicturesOpenAtTheChartsOrTheChosenSize) {
    TSKXYChart* chart = XYChart();
    const QSize plotSize = chart->Plot()->size();
    const TPictureCase cases[] = {{"bild.png", {}},        {"bild2.png", {800, 500}}, {"bild.svg", {}},
                                  {"bild2.svg", {640, 480}}, {"bild.pdf", {}},          {"ohne_endung", {}}};
    for (const TPictureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        chosen = Path(c.Name);
        wanted = c.Wanted;
        Pick(chart, "MenuItem_SaveImage");
        ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
        EXPECT_EQ(offered, plotSize);
        const QSize size = c.Wanted.isValid() ? c.Wanted : plotSize;
        const QString name(c.Name);
        if (name.endsWith(".svg")) {
            QSvgRenderer svg(chosen);
            ASSERT_TRUE(svg.isValid());
            EXPECT_EQ(svg.viewBox().size(), size);
        } else if (name.endsWith(".pdf")) {
            QFile f(chosen);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray pdf = f.readAll();
            EXPECT_TRUE(pdf.startsWith("%PDF-"));
            EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
        } else {
            // A name without an ending is saved as PNG under that name plus ".png".
            const QImage image(name.endsWith(".png") ? chosen : chosen + ".png", "png");
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.size(), size);
            // The curves are in it: the first curve's colour shows somewhere.
            const QColor curve = ToQColor(chart->CurveColor(1));
            bool found = false;
            for (int y = 0; y < image.height() && !found; ++y)
                for (int x = 0; x < image.width() && !found; ++x)
                    found = image.pixelColor(x, y) == curve;
            EXPECT_TRUE(found);
        }
    }
    EXPECT_EQ(filters.front(), "PNG-Bild (*.png);;SVG-Grafik (*.svg);;PDF-Dokument (*.pdf)");
}

TEST_F(ChartExportTest, DataHoldsEveryPointUnderItsCurveAndAxisNames) {
    TSKXYChart* chart = XYChart();
    chart->SetAxisQty(2);
    chart->SetCurveAxis(2, 2);
    chosen = Path("punkte.csv");
    Pick(chart, "MenuItem_SaveData");
    ASSERT_TRUE(failures.empty()) << failures.front().toStdString();
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "#2: Weg;#2: Y1;#3: Weg;#3: Y2\n"
                                              "1;5;1;-1\n"
                                              "2;6,5;2;-1\n"
                                              "3,25;6,5;3,25;7\n");
    EXPECT_EQ(filters.back(), "CSV-Datei (*.csv)");
}

// The time chart goes the same way: curves of different lengths leave empty fields, an unnamed
// curve is named by its number.
TEST_F(ChartExportTest, TimeChartDataWithCurvesOfDifferentLengths) {
    auto* chart = static_cast<TSKTimeChart*>(TSKTimeChart::CreateInstance());
    chart->SetCurveQty(2);
    chart->SetCurveSource(1, "#5");
    chart->Graph(1)->data()->add({QCPGraphData(0.2, 1), QCPGraphData(0.4, 2)});
    chart->Graph(2)->data()->add(QCPGraphData(0.2, 3));
    chosen = Path("zeit.csv");
    Pick(chart, "MenuItem_SaveData");
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()), "#5: X;#5: Y1;Kurve 2: X;Kurve 2: Y1\n"
                                              "0,2;1;0,2;3\n"
                                              "0,4;2;;\n");
}

struct TFailureCase {
    const char* Name;
    const char* Entry;
};

// A file that could not be written is reported with its reason, and nothing is left behind.
TEST_F(ChartExportTest, AFailedSaveSaysWhyAndLeavesNoFile) {
    TSKXYChart* chart = XYChart();
    const TFailureCase cases[] = {{"fehlt/bild.png", "MenuItem_SaveImage"},
                                  {"fehlt/bild.svg", "MenuItem_SaveImage"},
                                  {"fehlt/bild.pdf", "MenuItem_SaveImage"},
                                  {"bild.bmp", "MenuItem_SaveImage"},
                                  {"fehlt/daten.csv", "MenuItem_SaveData"}};
    for (const TFailureCase& c : cases) {
        SCOPED_TRACE(c.Name);
        failures.clear();
        chosen = Path(c.Name);
        Pick(chart, c.Entry);
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_TRUE(failures[0].startsWith("Die Datei wurde nicht gespeichert: " + chosen + "\n"))
            << failures[0].toStdString();
        // A reason follows the path.
        EXPECT_GT(failures[0].size(), failures[0].indexOf('\n') + 3);
        EXPECT_FALSE(QFile::exists(chosen));
    }
    // A read-only folder.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    if (!QFileInfo(dir.path()).isWritable()) {
        failures.clear();
        chosen = Path("gesperrt.png");
        Pick(chart, "MenuItem_SaveImage");
        EXPECT_EQ(failures.size(), 1u);
    }
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
