// The ribbon's self-drawn controls, judged by what they paint and how they answer the mouse and
// the keyboard.
#include "IconButton.h"
#include "uFramePanel.h"
#include "uRibbonButton.h"
#include "uUiColor.h"

#include <QApplication>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace skopra;

namespace {

// Grabs widgets into images and compares single pixels with the colours expected for each state,
// while signal spies count the clicks. Each Pixel call paints the widget afresh, so it shows the
// state left by the events sent just before. A TColor holds red in its lowest byte, so 0x0000FF is
// red and 0xFF0000 is blue. The ribbon button tests share a fixture; the icon button and frame
// panel tests build their own widgets.
TColor Pixel(QWidget& w, int x, int y) {
    const QImage img = w.grab().toImage();
    return FromQColor(img.pixelColor(x, y));
}

// Two buttons share one host so that a test can move the keyboard focus from one to the other. The
// host owns both and deletes them, so there is no TearDown.
class RibbonButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.resize(300, 200);
        button = new TRibbonButton(&host);
        button->setGeometry(10, 10, 100, 30);
        other = new TRibbonButton(&host);
        other->setGeometry(10, 100, 100, 30);
        host.show();
        // Focus and mouse tests need a window that is really on screen; if it does not appear, the
        // test body is skipped.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    QWidget host;
    TRibbonButton* button = nullptr;
    TRibbonButton* other = nullptr;
};

TEST_F(RibbonButtonTest, DefaultsAfterConstruction) {
    // A button of its own, because SetUp has already changed the geometry of the fixture's
    // buttons.
    TRibbonButton b;
    EXPECT_EQ(b.size(), QSize(100, 50));
    EXPECT_EQ(b.TextLeft, 30);
    EXPECT_EQ(b.TextTop, 30);
    EXPECT_EQ(b.PicLeft, 1);
    EXPECT_EQ(b.PicTop, 1);
    EXPECT_TRUE(b.AlignHorz);
    EXPECT_EQ(b.CurrentColors().Frame, TRibbonButton::NormalColors.Frame);
}

TEST_F(RibbonButtonTest, NormalFaceIsTheGradientInsideTheFrame) {
    // The focus goes elsewhere first, since a focused button paints a line over row 1 and another
    // frame colour.
    other->setFocus();
    const auto& n = TRibbonButton::NormalColors;
    EXPECT_EQ(Pixel(*button, 0, 0), n.Frame);
    EXPECT_EQ(Pixel(*button, 99, 29), n.Frame);
    EXPECT_EQ(Pixel(*button, 50, 1), n.Top);
    // The factor is the top colour's share and falls by tenths: k = 1 at row 2 gives 0.9, k = 2 at
    // row 4 gives 0.8.
    EXPECT_EQ(Pixel(*button, 50, 2), MixColor(n.Top, n.Bottom, 0.9));
    EXPECT_EQ(Pixel(*button, 50, 4), MixColor(n.Top, n.Bottom, 0.8));
    // The last gradient row has gone all the way (k = 10) to the bottom colour.
    EXPECT_EQ(Pixel(*button, 50, 28), n.Bottom);
}

TEST_F(RibbonButtonTest, FocusShowsTheFocusFrameAndItsInnerLine) {
    button->setFocus();
    QApplication::processEvents();
    ASSERT_TRUE(button->hasFocus());
    const TColor f = TRibbonButton::FocusFrameColor;
    EXPECT_EQ(Pixel(*button, 0, 15), f);
    // The inner line takes 0.3 of the focus colour and 0.7 of the gradient's top colour, even
    // halfway down the button.
    EXPECT_EQ(Pixel(*button, 1, 15), MixColor(f, TRibbonButton::NormalColors.Top, 0.3));
}

TEST_F(RibbonButtonTest, EnterClicksAndHoldingItShowsThePressedColours) {
    QSignalSpy clicks(button, &TRibbonButton::clicked);
    button->setFocus();
    QTest::keyPress(button, Qt::Key_Return);
    // The click comes with the key press; the release further down adds none.
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_TRUE(button->KeyPressed());
    // Row 1 carries the focus line, so look at the first gradient row.
    const auto& p = TRibbonButton::PressedColors;
    const auto& n = TRibbonButton::NormalColors;
    EXPECT_EQ(Pixel(*button, 50, 4), MixColor(p.Top, p.Bottom, 0.8));
    QTest::keyRelease(button, Qt::Key_Return);
    EXPECT_FALSE(button->KeyPressed());
    EXPECT_EQ(Pixel(*button, 50, 4), MixColor(n.Top, n.Bottom, 0.8));
    // Losing the focus with Enter held also ends the pressed look.
    QTest::keyPress(button, Qt::Key_Enter);
    other->setFocus();
    QApplication::processEvents();
    EXPECT_FALSE(button->KeyPressed());
    // One click for each of the two presses; losing the focus adds none.
    EXPECT_EQ(clicks.count(), 2);
}

TEST_F(RibbonButtonTest, DraggingOffAndBackWhileHeldSwitchesNormalAndPressed) {
    QSignalSpy clicks(button, &TRibbonButton::clicked);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(button->CurrentColors().Top, TRibbonButton::PressedColors.Top);
    // Positions are relative to the button, which is 100 wide, so x = 150 lies outside it while
    // the left button is still held.
    QTest::mouseMove(button, QPoint(150, 10));
    EXPECT_EQ(button->CurrentColors().Top, TRibbonButton::NormalColors.Top);
    QTest::mouseMove(button, QPoint(20, 10));
    EXPECT_EQ(button->CurrentColors().Top, TRibbonButton::PressedColors.Top);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(20, 10));
    // The pointer is still over the button after the release, so it turns to the hover colours,
    // not the normal ones.
    EXPECT_EQ(button->CurrentColors().Top, TRibbonButton::HoverColors.Top);
    EXPECT_EQ(clicks.count(), 1);
    // Released outside: no click.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseMove(button, QPoint(150, 10));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(150, 10));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(button->CurrentColors().Top, TRibbonButton::NormalColors.Top);
}

TEST_F(RibbonButtonTest, PictureAndCaptionPlacementFollowAlignHorz) {
    other->setFocus();
    QPixmap pic(10, 10);
    pic.fill(Qt::red);
    button->SetPicture(pic);
    // The placement members are plain fields that trigger no repaint, hence the explicit update.
    button->PicLeft = 3;
    button->PicTop = 3;
    button->update();
    EXPECT_EQ(Pixel(*button, 3, 3), 0x0000FFu);
    // Ten pixels from 3 on cover 3 to 12, so 12 is the last red one and 13 the first outside.
    EXPECT_EQ(Pixel(*button, 12, 12), 0x0000FFu);
    EXPECT_NE(Pixel(*button, 13, 13), 0x0000FFu);
    button->AlignHorz = false;
    button->update();
    EXPECT_EQ(Pixel(*button, 45, 5), 0x0000FFu) << "centred: (100 - 10) / 2 = 45";
    // Centring ignores PicLeft, so the old place at x = 3 shows the face again.
    EXPECT_NE(Pixel(*button, 3, 5), 0x0000FFu);
    // Alpha makes the picture's key colour transparent.
    button->SetAlpha(0x0000FF);
    // The whole picture is red, so keying out red lets the face show through.
    EXPECT_NE(Pixel(*button, 45, 5), 0x0000FFu);
}

TEST(IconButton, PictureIsStretchedToTheFaceInsideAOnePixelBorder) {
    QWidget host;
    // Declared after the host, so it is destroyed first and the host does not delete a child that
    // lives on the stack.
    TIconButton b(&host);
    b.setGeometry(0, 0, 29, 29);
    QPixmap pic(8, 8);
    pic.fill(Qt::blue);
    b.SetPicture(pic);
    // 29 less one border pixel on each side is 27. The device-independent size keeps the check
    // valid on a scaled display.
    EXPECT_EQ(b.Scaled().deviceIndependentSize().toSize(), QSize(27, 27));
    host.show();
    EXPECT_EQ(Pixel(b, 1, 1), 0xFF0000u);
    EXPECT_EQ(Pixel(b, 27, 27), 0xFF0000u);
    EXPECT_EQ(Pixel(b, 0, 0), b.Color());
    // The stretched copy must follow a resize without a new SetPicture: 40 - 2 = 38 and 20 - 2 =
    // 18.
    b.resize(40, 20);
    EXPECT_EQ(b.Scaled().deviceIndependentSize().toSize(), QSize(38, 18));
}

TEST(IconButton, HoverAndPressColoursComeBackAfterwards) {
    QWidget host;
    TIconButton b(&host);
    b.setGeometry(0, 0, 29, 29);
    b.SetColor(0xC0C0C0);
    host.show();
    // Enter and leave are sent by hand, so the result does not hang on where the real pointer is.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(&b, &enter);
    EXPECT_EQ(b.Color(), TIconButton::HoverColor);
    QSignalSpy clicks(&b, &TIconButton::clicked);
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(b.Color(), TIconButton::PressedColor);
    EXPECT_EQ(b.frameShadow(), QFrame::Sunken);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(5, 5));
    // No leave event has come yet, so the release returns to the hover colour; the button's own
    // colour comes back only after the leave below.
    EXPECT_EQ(b.Color(), TIconButton::HoverColor);
    EXPECT_EQ(b.frameShape(), QFrame::NoFrame);
    EXPECT_EQ(clicks.count(), 1);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&b, &leave);
    EXPECT_EQ(b.Color(), 0xC0C0C0u);
}

TEST(FramePanel, GreyEdgeWhiteInnerLineAndItsColourInside) {
    // Never shown: grabbing paints a hidden widget too. At 40 x 30 the outer edge is at 0 and 39
    // across, the white line at 1 and 38.
    TFramePanel p;
    p.resize(40, 30);
    p.SetColor(0x336699);
    EXPECT_EQ(Pixel(p, 0, 0), TFramePanel::OuterColor);
    EXPECT_EQ(Pixel(p, 39, 29), TFramePanel::OuterColor);
    EXPECT_EQ(Pixel(p, 1, 15), 0xFFFFFFu);
    EXPECT_EQ(Pixel(p, 38, 15), 0xFFFFFFu);
    EXPECT_EQ(Pixel(p, 20, 15), 0x336699u);
}

} // namespace
