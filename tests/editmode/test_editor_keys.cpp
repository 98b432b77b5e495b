// The editor's window conventions on the real main window: keys wherever the focus is, the
// title's unsaved mark, full screen, and the question before a worksheet with instruments goes.
#include "MainWindowFixture.h"
#include "uMainHooks.h"
#include "uRibbonButton.h"
#include "uUndo.h"
#include "uViewMode.h"

#include <QFile>
#include <QAbstractButton>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>

using namespace skopra;
using namespace skopra::test;

namespace {

class EditorKeysTest : public MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Activate();
    }
    static void Activate() {
        if (QApplication::activeWindow() == f)
            return;
        f->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(f));
    }
    // A key where the focus is now.
    static void Press(QWidget* at, int key, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        at->setFocus();
        QTest::keyClick(at, Qt::Key(key), m);
        QApplication::processEvents();
    }
    // Answers the next question box with the button, and tells whether one came.
    struct TAnswer {
        QMessageBox::StandardButton Button;
        bool Asked = false;
        explicit TAnswer(QMessageBox::StandardButton b) : Button(b) {
            QTimer::singleShot(0, [this] {
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    Asked = box->objectName() == "DeleteSheetBox";
                    box->button(Button)->click();
                }
            });
        }
    };
    static void DeleteTabByMenu(int index) {
        TTab* tab = TabLeiste->Tab(index);
        QTest::mousePress(tab, Qt::RightButton, {}, QPoint(20, 5));
        QTest::mouseRelease(tab, Qt::RightButton, {}, QPoint(20, 5));
        Choose(TabLeiste->ContextMenu(), QString::fromUtf8("Blatt Löschen"));
        QApplication::processEvents();
    }
};

TEST_F(EditorKeysTest, AWorksheetWithInstrumentsAsksBeforeTheMenuDeletesIt) {
    AddSheet();
    Create("SKNUMERICDISP", "#1", 50, 50);
    AddSheet(); // an empty third
    ASSERT_EQ(TabLeiste->Count(), 3);
    {
        TAnswer none(QMessageBox::No);
        DeleteTabByMenu(2);
        EXPECT_FALSE(none.Asked); // nothing on it: no question
    }
    ASSERT_EQ(TabLeiste->Count(), 2);
    {
        TAnswer no(QMessageBox::No);
        DeleteTabByMenu(1);
        EXPECT_TRUE(no.Asked);
    }
    ASSERT_EQ(TabLeiste->Count(), 2);
    {
        TAnswer yes(QMessageBox::Yes);
        DeleteTabByMenu(1);
        EXPECT_TRUE(yes.Asked);
    }
    ASSERT_EQ(TabLeiste->Count(), 1);
    // And it can still be taken back, with what was on it.
    Activate();
    Key(Qt::Key_Z);
    ASSERT_EQ(TabLeiste->Count(), 2);
    EXPECT_EQ(Own(TSheet::At(1)).size(), 1u);
}

TEST_F(EditorKeysTest, FileAndEditKeysWorkWithTheFocusOnARibbonButton) {
    QTemporaryDir dir;
    const QString path = dir.filePath("keys.skop");
    FileHandling->SaveProjectAsFile(path.toStdString());
    QFile::remove(path);
    TSKElement* a = Create("SKNUMERICDISP", "#1", 50, 50);
    TSKElement* b = Create("SKLED", "#2", 200, 50);
    (void)b;
    QWidget* button = f->ButtonKanalliste;
    button->setFocusPolicy(Qt::StrongFocus);
    // Ctrl+A marks every instrument of the worksheet, Delete removes them.
    Press(button, Qt::Key_A);
    EXPECT_EQ(Marked().size(), 2u);
    Press(button, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_TRUE(Own(TSheet::Current()).empty());
    // Ctrl+S writes the named project at once (this failed with the focus on a ribbon button).
    Press(button, Qt::Key_S);
    EXPECT_TRUE(QFile::exists(path));
    // The title marks unsaved changes, and undoing back to the saved state clears the mark.
    EXPECT_FALSE(f->windowTitle().startsWith('*')) << f->windowTitle().toStdString();
    Press(button, Qt::Key_Z);
    EXPECT_TRUE(f->windowTitle().startsWith("*keys - Skopra")) << f->windowTitle().toStdString();
    Press(button, Qt::Key_Y);
    EXPECT_EQ(f->windowTitle(), "keys - Skopra");
    (void)a;
}

TEST_F(EditorKeysTest, InsideATextFieldItsOwnKeysWin) {
    TSKElement* a = Create("SKNUMERICDISP", "#1", 50, 50);
    ClickOn(a);
    auto* edit = f->PanelProperties->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    edit->setText("abc");
    // Select all and delete inside the field; the instrument stays.
    Press(edit, Qt::Key_A);
    EXPECT_EQ(edit->selectedText(), "abc");
    Press(edit, Qt::Key_Delete, Qt::NoModifier);
    EXPECT_EQ(edit->text(), "");
    EXPECT_EQ(Own(TSheet::Current()).size(), 1u);
}

TEST_F(EditorKeysTest, F11TogglesFullScreenAndEscapeLeavesIt) {
    QWidget* sheet = TSheet::Current();
    Press(sheet, Qt::Key_F11, Qt::NoModifier);
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmFullScreen);
    Activate();
    Press(TSheet::Current(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmNormal);
    TViewMode::ShowFullWindow();
    Activate();
    Press(TSheet::Current(), Qt::Key_Escape, Qt::NoModifier);
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmNormal);
    Activate();
    Press(TSheet::Current(), Qt::Key_F11, Qt::NoModifier);
    Press(TSheet::Current(), Qt::Key_F11, Qt::NoModifier);
    EXPECT_EQ(TViewMode::ViewMode, TViewMode::vmNormal);
}

} // namespace
