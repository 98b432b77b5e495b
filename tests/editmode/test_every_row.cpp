// Every row of every instrument's property page, as a user edits it on the real main window:
// the edited value reaches the saved file (a row without a file entry fails here), one undo step
// brings back the original file byte for byte, and that file loads back to the same project.
#include "MainWindowFixture.h"
#include "uFileLoader.h"
#include "uPropertyEditor.h"
#include "uRibbonButton.h"
#include "uSKXYChart.h"
#include "uUndo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

using namespace skopra;
using namespace skopra::test;

namespace {

enum class TValue { Text, Number, Colour, FontName };

// One control of one row, reached from the instrument's page through the sub-pages in Path.
struct TProbe {
    std::vector<TEEEintrag*> Path;
    TEEEintrag* Row;
    QWidget* Control;
    TValue Kind = TValue::Text;
};

std::string Describe(const TProbe& p) {
    std::string s = p.Row->metaObject()->className();
    if (const auto* l = p.Row->findChild<QLabel*>())
        s += " \"" + l->text().toStdString() + "\"";
    return s + " / " + p.Control->metaObject()->className();
}

// What the control shows, to tell a refused value from one the file does not keep.
QString Shown(const TProbe& p) {
    if (auto* edit = qobject_cast<QLineEdit*>(p.Control))
        return edit->text();
    if (auto* check = qobject_cast<QCheckBox*>(p.Control))
        return check->isChecked() ? "on" : "off";
    if (auto* box = qobject_cast<QComboBox*>(p.Control))
        return QString::number(box->currentIndex());
    return {};
}

// Rows whose values the project file does not keep by design: a loaded instrument has their
// defaults. Class set name and the row's label.
const std::pair<const char*, const char*> NotStored[] = {{"SKCLOCK", "Ausgabewert"}};

bool IsNotStored(const std::string& setName, const TProbe& p) {
    const auto* l = p.Row->findChild<QLabel*>();
    for (const auto& [set, label] : NotStored)
        if (setName == set && l && l->text() == QString::fromUtf8(label))
            return true;
    return false;
}

std::string ReadFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
}

// Values a user would type next to the one shown, the first that changes the project counts.
QStringList Candidates(TValue kind, const QString& shown) {
    switch (kind) {
    case TValue::Number: {
        bool ok = false;
        const double v = QString(shown).replace(',', '.').toDouble(&ok);
        QStringList c;
        if (ok)
            c << QString::number(v + 1) << QString::number(v - 1);
        return c << "1" << "2" << "5" << "50";
    }
    case TValue::Colour:
        return {"$00123456", "$00654321"};
    case TValue::FontName:
        return {"DejaVu Serif", "Courier"};
    case TValue::Text:
        break;
    }
    return {shown + "1", "7", "Probe"};
}

class EveryRowTest : public MainWindowFixture {
protected:
    static void Activate() {
        if (QApplication::activeWindow() == f)
            return;
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }
    // The controls a user edits on a page, sub-pages included, where the page shows them now.
    static void Collect(TEEListing* page, std::vector<TEEEintrag*> path, std::vector<TProbe>& out) {
        for (TEEEintrag* r : page->Entries) {
            if (!r->isVisibleTo(page->Host))
                continue;
            const auto add = [&](QWidget* c, TValue k) { out.push_back({path, r, c, k}); };
            if (auto* x = dynamic_cast<TEEEZeichenUAuswahl*>(r)) {
                add(x->Edit, TValue::Text);
                add(x->Check, TValue::Text);
            } else if (auto* x = dynamic_cast<TEEEEingang*>(r))
                add(x->Edit, TValue::Text);
            else if (auto* x = dynamic_cast<TEEEZeichenfeld*>(r))
                add(x->Edit, TValue::Text);
            else if (auto* x = dynamic_cast<TEEEPaarFeld*>(r)) {
                add(x->Edit1, TValue::Number);
                add(x->Edit2, TValue::Number);
            } else if (auto* x = dynamic_cast<TEEEDoppelFeld*>(r)) {
                add(x->Edit1, TValue::Number);
                add(x->Edit2, TValue::Number);
            } else if (auto* x = dynamic_cast<TEEEEinfachFeld*>(r))
                add(x->Edit, TValue::Number);
            else if (auto* x = dynamic_cast<TEEEFarbe*>(r))
                add(x->Edit, TValue::Colour);
            else if (auto* x = dynamic_cast<TEEEFont*>(r)) {
                add(x->NameEdit, TValue::FontName);
                add(x->SizeEdit, TValue::Number);
            } else if (auto* x = dynamic_cast<TEEEAuswahlFeld*>(r))
                add(x->Check, TValue::Text);
            else if (auto* x = dynamic_cast<TEEEAuswahlbox*>(r))
                add(x->Box, TValue::Text);
            else if (auto* x = dynamic_cast<TEEEDateiauswahl*>(r))
                add(x->Edit, TValue::Text);
            else if (auto* x = dynamic_cast<TEEEEingColSub*>(r)) {
                add(x->Edit, TValue::Text);
                if (x->Sub) {
                    auto p = path;
                    p.push_back(r);
                    Collect(x->Sub, p, out);
                }
            } else if (auto* x = dynamic_cast<TEEESubLister*>(r); x && x->Sub) {
                auto p = path;
                p.push_back(r);
                Collect(x->Sub, p, out);
            }
        }
    }
    // The page of the worksheet's one instrument, opened down to the probe's sub-page.
    static void ShowPage(const TProbe& p) {
        const auto own = Own(TSheet::Current());
        ASSERT_EQ(own.size(), 1u);
        ClickOn(own[0]);
        ASSERT_TRUE(PropertiesVisible());
        for (TEEEintrag* r : p.Path) {
            TRibbonButton* b = nullptr;
            if (auto* l = dynamic_cast<TEEESubLister*>(r))
                b = l->Button;
            else if (auto* l = dynamic_cast<TEEEEingColSub*>(r))
                b = l->Button;
            ASSERT_NE(b, nullptr);
            QTest::mouseClick(b, Qt::LeftButton);
            QApplication::processEvents();
        }
        ASSERT_TRUE(p.Control->isVisible()) << Describe(p);
    }
    static void Apply(const TProbe& p, const QString& value, int attempt) {
        if (auto* edit = qobject_cast<QLineEdit*>(p.Control)) {
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, value);
            QTest::keyClick(edit, Qt::Key_Return);
        } else if (auto* check = qobject_cast<QCheckBox*>(p.Control)) {
            QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(5, check->height() / 2));
        } else if (auto* box = qobject_cast<QComboBox*>(p.Control)) {
            box->setFocus();
            QTest::keyClick(box, attempt % 2 ? Qt::Key_Up : Qt::Key_Down);
        }
        QApplication::processEvents();
    }
};

TEST_F(EveryRowTest, EditSaveUndoReloadGivesTheOriginalFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A setter that asks or warns would stop the walk; such a box is closed and the row fails.
    int boxes = 0;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++boxes;
            w->close();
        }
    });
    closer.start(100);
    int probes = 0, refused = 0;
    for (const TSKClass& cls : SKClasses()) {
        SCOPED_TRACE(cls.SetName);
        FileHandling->NewProject();
        f->TabBar->Select(1);
        TSKElement* e = Create(cls.SetName.c_str(), "#1", 100, 100);
        ASSERT_NE(e, nullptr);
        const QString original = dir.filePath(QString::fromStdString(cls.SetName) + ".skop");
        FileHandling->SaveProjectAsFile(original.toStdString());
        ASSERT_TRUE(FileHandling->OpenProjectFile(original.toStdString()));
        f->TabBar->Select(1);

        std::vector<TProbe> all;
        ClickOn(Own(TSheet::Current())[0]);
        ASSERT_TRUE(PropertiesVisible());
        Collect(CurrentListing, {}, all);
        // Every curve, axis, picture and colour the instrument can have, so that no row edits
        // one that is not in use (and so not saved).
        bool more = false;
        for (const TProbe& p : all)
            if (const auto* l = p.Row->findChild<QLabel*>();
                l && l->text().startsWith("Anzahl") && dynamic_cast<TEEEIntFeld*>(p.Row)) {
                ShowPage(p);
                Apply(p, "99", 0);
                more = true;
            }
        if (more) {
            FileHandling->SaveProjectAsFile(original.toStdString());
            ASSERT_TRUE(FileHandling->OpenProjectFile(original.toStdString()));
            f->TabBar->Select(1);
            all.clear();
            ClickOn(Own(TSheet::Current())[0]);
            Collect(CurrentListing, {}, all);
        }
        const std::string originalFile = ReadFile(original);
        ASSERT_FALSE(originalFile.empty());
        ASSERT_EQ(TFileLoad::ProjectText(), originalFile);
        EXPECT_FALSE(all.empty());
        for (const TProbe& p : all) {
            SCOPED_TRACE(Describe(p));
            ++probes;
            ShowPage(p);
            if (HasFatalFailure())
                return;
            const int steps = UndoLog().Stack().count();
            const QString before = Shown(p);
            const QStringList values = Candidates(p.Kind, before);
            bool changed = false;
            for (int i = 0; i < values.size() && !changed; ++i) {
                Apply(p, values[i], i);
                changed = TFileLoad::ProjectText() != originalFile;
            }
            // The edited value shows up in what is saved. A row whose setter refused every value
            // (a size that follows the picture) still shows what it showed.
            const QString edited = dir.filePath("edited.skop");
            FileHandling->SaveProjectAsFile(edited.toStdString());
            if (!changed) {
                ShowPage(p);
                if (Shown(p) == before)
                    ++refused;
                else
                    EXPECT_TRUE(IsNotStored(cls.SetName, p))
                        << "the row leaves no trace in the file: it shows " << Shown(p).toStdString();
            } else
                EXPECT_NE(ReadFile(edited), originalFile);
            EXPECT_EQ(UndoLog().Stack().count(), steps + (changed ? 1 : 0));
            Activate();
            Key(Qt::Key_Z);
            const QString undone = dir.filePath("undone.skop");
            FileHandling->SaveProjectAsFile(undone.toStdString());
            EXPECT_EQ(ReadFile(undone), originalFile);
            ASSERT_TRUE(FileHandling->OpenProjectFile(undone.toStdString()));
            f->TabBar->Select(1);
            EXPECT_EQ(TFileLoad::ProjectText(), originalFile);
        }
    }
    EXPECT_EQ(boxes, 0);
    RecordProperty("probes", probes);
    RecordProperty("refused", refused);
    // Most rows take a value; a walk that edits almost nothing would prove nothing.
    EXPECT_LT(refused * 10, probes);
}

// Saving another chart of the class leaves the page with the rows of the chart it shows: a row
// for a curve or axis beyond the shown chart's count would edit what its file never holds.
TEST_F(EveryRowTest, AChartPageShowsOnlyTheCurvesAndAxesItsChartSaves) {
    TSheet* sheet = AddSheet();
    auto* one = dynamic_cast<TSKXYChart*>(Create("SKXYCHART", "", 20, 20));
    auto* three = dynamic_cast<TSKXYChart*>(Create("SKXYCHART", "", 420, 20));
    ASSERT_TRUE(one && three);
    three->SetCurveQty(3);
    three->SetAxisQty(3);
    const auto rowsShown = [](const auto& rows, int n) { return rows[n] && !rows[n]->isHidden(); };
    const auto& parts = TSKXYChart::ClassParts;
    ClickOn(one);
    ASSERT_TRUE(PropertiesVisible());
    (void)TFileLoad::ProjectText(); // writes both charts
    for (int n = 2; n <= 3; ++n) {
        EXPECT_FALSE(rowsShown(parts.CurveRows, n)) << "curve " << n;
        EXPECT_FALSE(rowsShown(parts.AxisRows, n)) << "axis " << n;
    }
    // The file still holds each chart's own curves.
    EXPECT_EQ(TFileLoad::ElementText(one).find("sourceY3"), std::string::npos);
    EXPECT_NE(TFileLoad::ElementText(three).find("sourceY3"), std::string::npos);
    // The curves are on the chart's first page; its axes' rows follow when their page is read.
    ClickOn(three);
    (void)TFileLoad::ElementText(one);
    EXPECT_TRUE(rowsShown(parts.CurveRows, 3));
    Empty(sheet);
}

} // namespace
