// Worksheets scroll: an instrument placed beyond the window, as in a project made on a larger
// screen, is reached by scrolling in run mode and in edit mode.
#include "../support/EditPictures.h"
#include "uEditMode.h"
#include "uFileLoader.h"
#include "uInit.h"
#include "uMain.h"
#include "uMainHooks.h"
#include "uSKNumericDisp.h"
#include "uSheet.h"
#include "uTabBar.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace skopra;

namespace {

class SheetBoxTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        auto* form = new TMainForm;
        InitMainWindow(form);
        form->resize(TMainForm::DesignWidth, TMainForm::DesignHeight);
        form->show();
        QApplication::processEvents();
    }
    void SetUp() override {
        MainHooks.NewProject();
        QApplication::processEvents();
    }
    static TSKNumericDisp* Place(int x, int y) {
        auto* d = static_cast<TSKNumericDisp*>(TSKNumericDisp::CreateInstance());
        d->SetLeft(x);
        d->SetTop(y);
        d->show();
        QApplication::processEvents(); // the worksheet refits once control is back
        return d;
    }
    // The part of w that the box shows, in the box's viewport.
    static QRect Shown(TSheet* s, QWidget* w) {
        const QRect r(w->mapTo(s->Box()->viewport(), QPoint(0, 0)), w->size());
        return r.intersected(s->Box()->viewport()->rect());
    }
    static QRect Shown(TSheet* s, TEditComp* c) {
        const QRect r(c->Panel()->mapTo(s->Box()->viewport(), c->pos()), c->size());
        return r.intersected(s->Box()->viewport()->rect());
    }
};

TEST_F(SheetBoxTest, AFarInstrumentIsReachedByScrollingInRunAndEditMode) {
    MainForm->TabBar->Select(0);
    TSheet* s = TSheet::Current();
    ASSERT_NE(s, nullptr);
    QScrollBar* v = s->Box()->verticalScrollBar();
    QScrollBar* h = s->Box()->horizontalScrollBar();
    EXPECT_EQ(v->maximum(), 0);
    EXPECT_EQ(h->maximum(), 0);

    TSKNumericDisp* far = Place(1500, 1100);
    EXPECT_GE(s->width(), 1500 + far->width());
    EXPECT_GE(s->height(), 1100 + far->height());
    EXPECT_TRUE(Shown(s, far).isEmpty());
    v->setValue(v->maximum());
    h->setValue(h->maximum());
    EXPECT_EQ(Shown(s, far).size(), far->size());

    // Edit mode: the instrument's picture is there too and takes a click.
    MainForm->TabBar->Select(1);
    QApplication::processEvents();
    v->setValue(v->maximum());
    h->setValue(h->maximum());
    ASSERT_NE(far->EditComp, nullptr);
    EXPECT_EQ(Shown(s, far->EditComp).size(), far->size());
    test::ClickPicture(far->EditComp, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(Marked().size(), 1u);
    EXPECT_EQ(Marked().front(), far->EditComp);
}

TEST_F(SheetBoxTest, TheWorksheetFollowsItsInstrumentsAndNeverShrinksBelowTheBox) {
    TSheet* s = TSheet::Current();
    // Nothing beyond the box: no scroll bars, the worksheet fills the box.
    EXPECT_FALSE(s->Box()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(s->Box()->horizontalScrollBar()->isVisible());
    const QSize view = s->Box()->viewport()->size();
    EXPECT_EQ(s->size(), view);
    TSKNumericDisp* d = Place(100, 900);
    EXPECT_EQ(s->height(), 900 + d->height());
    d->SetTop(50);
    QApplication::processEvents();
    EXPECT_EQ(s->height(), s->Box()->viewport()->height());
    // A negative place (dragged off the top left) does not make the worksheet smaller.
    d->SetLeft(-40);
    QApplication::processEvents();
    EXPECT_GE(s->width(), s->Box()->viewport()->width());

    // A new project starts at the top left again.
    Place(2000, 2000);
    s->Box()->verticalScrollBar()->setValue(500);
    MainHooks.NewProject();
    QApplication::processEvents();
    EXPECT_EQ(s->Box()->verticalScrollBar()->value(), 0);
    EXPECT_EQ(s->size(), s->Box()->viewport()->size());
}

} // namespace
