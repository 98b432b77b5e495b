#pragma once
// The whole main window on its edit page with one empty worksheet, and the steps a user takes
// there: menu entries chosen by mouse, keys on the worksheet.
#include "../support/EditPictures.h"
#include "uEditMode.h"
#include "uFileHandling.h"
#include "uInit.h"
#include "uMain.h"
#include "uPorts.h"
#include "uRunSheet.h"
#include "uSKControls.h"
#include "uSheet.h"
#include "uTabBar.h"
#include "uTabLeiste.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace skopra::test {

class MainWindowFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (MainForm)
            return;
        auto* form = new TMainForm;
        InitMainWindow(form);
        form->resize(1200, 800);
        form->show();
        QApplication::processEvents();
    }
    static void TearDownTestSuite() { TSKPort::RemoveAll(); }
    void SetUp() override {
        f = MainForm;
        FileHandling->NewProject();
        f->TabBar->Select(1);
        QGuiApplication::clipboard()->clear();
    }
    // A new worksheet from the tab strip, selected.
    static TSheet* AddSheet() {
        TabLeiste->AddTab();
        TabLeiste->Select(TabLeiste->Count() - 1);
        QApplication::processEvents();
        return TSheet::Current();
    }
    // Frees the worksheet's instruments; attached ones go with their owners.
    static void Empty(TSheet* s) {
        for (TSKElement* e : Own(s))
            delete e;
    }
    static std::vector<TSKElement*> Own(TSheet* s) {
        std::vector<TSKElement*> v;
        for (TSKElement* e : s->ElementList)
            if (!e->Attached)
                v.push_back(e);
        return v;
    }
    // A new instrument of the class (its set name) on the current worksheet.
    static TSKElement* Create(const char* setName, const char* source, int left, int top) {
        const TSKClass* cls = FindSKClass(setName);
        EXPECT_NE(cls, nullptr) << setName;
        TSKElement* e = cls ? cls->CreateInstance() : nullptr;
        if (!e)
            return nullptr;
        e->show();
        e->SetSource(source);
        e->SetLeft(left);
        e->SetTop(top);
        QApplication::processEvents();
        return e;
    }
    static void Choose(QMenu* menu, const QString& text) {
        ASSERT_TRUE(menu->isVisible());
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                ASSERT_TRUE(a->isEnabled());
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
                QApplication::processEvents();
                return;
            }
        FAIL() << "no entry " << text.toStdString();
    }
    // Right click on the instrument's picture, then an entry of its menu.
    static void InstrumentMenu(TSKElement* e, const QString& entry) {
        PressPicture(e->EditComp, Qt::RightButton);
        ReleasePicture(e->EditComp, Qt::RightButton);
        Choose(f->RunSheet->PopupMenu1, entry);
    }
    // Right click on the empty worksheet, then an entry of its menu.
    static void BackgroundMenu(QPoint at, const QString& entry) {
        QTest::mouseClick(EditPanelOf(TSheet::Current()), Qt::RightButton, {}, at);
        Choose(f->RunSheet->PopupMenu2, entry);
    }
    static void Key(int key, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        QTest::keyClick(TSheet::Current(), Qt::Key(key), m);
        QApplication::processEvents();
    }
    static void ClickOn(TSKElement* e, Qt::KeyboardModifiers m = {}) {
        ClickPicture(e->EditComp, Qt::LeftButton, m);
    }
    static inline TMainForm* f = nullptr;
};

} // namespace skopra::test
