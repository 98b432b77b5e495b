#pragma once
// A window as the main window lays it out for editing: a worksheet in edit mode below a 120-pixel
// ribbon area and the property panel with its form, plus numeric displays placed on the sheet.
// Mouse and key events are synthetic and go to the widgets a user would hit.
#include "../../support/EditPictures.h"
#include "TestWorkspace.h"
#include "uEditMode.h"
#include "uPropertyEditor.h"
#include "uPropertyForm.h"
#include "uSKNumericDisp.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

namespace skopra::test {

class EditFixture : public ::testing::Test {
protected:
    static constexpr int WindowWidth = 1000;
    static constexpr int WindowHeight = 700;
    static constexpr int Ribbon = 120;

    static void SetUpTestSuite() {
        if (Window)
            return;
        Window = new QWidget;
        Window->setObjectName("TestMainWindow");
        Window->resize(WindowWidth, WindowHeight);
        PanelProperties = new QWidget(Window);
        PanelProperties->setObjectName("PanelProperties");
        PanelProperties->setGeometry(WindowWidth - EEPanelWidth, Ribbon, EEPanelWidth, WindowHeight - Ribbon);
        PanelProperties->hide();
        PropertyForm = new TPropertyForm(PanelProperties);
        EEInit(PropertyForm);
        EEPanelTop = [] { return Ribbon; };
        InstallEditMode();
        TSKNumericDisp::BuildListing();
        Window->show();
    }

    void SetUp() override {
        fWorkspace = std::make_unique<TWorkspace>();
        Sheet = CurrentSheet;
        Sheet->setParent(Window);
        Sheet->setGeometry(0, Ribbon, WindowWidth, WindowHeight - Ribbon);
        Sheet->show();
        Sheet->lower();
        SetEditMode(true);
        MenuOpened = 0;
        EditModeHooks = {};
        EditModeHooks.ComponentMenu = [this](QPoint) { ++MenuOpened; };
        EditModeHooks.BackgroundMenu = [this](QPoint) { ++BackgroundMenuOpened; };
    }

    void TearDown() override {
        HideProperties();
        SetEditMode(false);
        EditModeHooks = {};
        EEDialogs = {};
        EEProjectFolder = nullptr;
        fWorkspace.reset();
    }

    TSKNumericDisp* Add(int left, int top, int width = 200, int height = 50) {
        auto* d = new TSKNumericDisp(Sheet);
        d->SetLeft(left);
        d->SetTop(top);
        d->SetWidth(width);
        d->SetHeight(height);
        d->show();
        QApplication::processEvents(); // the picture is painted once the constructor is done
        return d;
    }

    static QPoint Centre(TSKElement* e) { return e->geometry().center(); }

    // Button down on the instrument's picture at a worksheet point.
    void Press(TSKElement* e, QPoint at, Qt::MouseButton b = Qt::LeftButton, Qt::KeyboardModifiers m = {}) {
        TEditPanel* p = e->EditComp->Panel();
        QTest::mousePress(p, b, m, p->mapFrom(Sheet, at));
        fButton = b;
    }
    // Moves with the button still down; the picture the button went down on has the grab.
    void MoveTo(TSKElement* e, QPoint at, Qt::KeyboardModifiers m = {}) {
        TEditPanel* p = e->EditComp->Panel();
        MoveOnPanel(p, p->mapFrom(Sheet, at), fButton, m);
    }
    void Release(TSKElement* e, QPoint at, Qt::KeyboardModifiers m = {}) {
        TEditPanel* p = e->EditComp->Panel();
        QTest::mouseRelease(p, fButton, m, p->mapFrom(Sheet, at));
    }
    void Click(TSKElement* e, Qt::KeyboardModifiers m = {}) {
        Press(e, Centre(e), Qt::LeftButton, m);
        Release(e, Centre(e), m);
    }
    void Drag(TSKElement* e, QPoint by, Qt::KeyboardModifiers m = {}, Qt::MouseButton b = Qt::LeftButton) {
        const QPoint from = Centre(e);
        Press(e, from, b, m);
        MoveTo(e, from + by / 2, m);
        MoveTo(e, from + by, m);
        Release(e, from + by, m);
    }
    void Key(int key, Qt::KeyboardModifiers m = {}) { QTest::keyClick(Sheet, Qt::Key(key), m); }

    static inline QWidget* Window = nullptr;
    TSheetBase* Sheet = nullptr;
    int MenuOpened = 0;
    int BackgroundMenuOpened = 0;

private:
    std::unique_ptr<TWorkspace> fWorkspace;
    Qt::MouseButton fButton = Qt::LeftButton;
};

} // namespace skopra::test
