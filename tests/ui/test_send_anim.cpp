// The send animation over a host: bars that slide right and vanish, independent of each other,
// and nothing left behind when the host goes first.
#include "uSendAnim.h"

#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace skopra;

namespace {

TEST(SendAnim, TwoSendsShowTwoIndependentBarsThatSlideAndVanish) {
    QWidget host;
    host.resize(200, 30);
    host.show();
    TAnim* first = TAnim::Create(&host, host.width(), 6, TAnim::akSent);
    QTest::qWait(TAnim::Interval * 3);
    TAnim* second = TAnim::Create(&host, host.width(), 6, TAnim::akInvalid);
    ASSERT_NE(first->AnimBar(), nullptr);
    EXPECT_EQ(first->AnimBar()->x(), 120 + 13 * first->TickCount());
    EXPECT_EQ(second->AnimBar()->geometry(), QRect(120, 0, 40, 6));
    EXPECT_EQ(second->AnimBar()->palette().color(QPalette::Window), QColor(255, 0, 0));
    EXPECT_EQ(first->AnimBar()->palette().color(QPalette::Window), QColor(0, 0x80, 0));
    QPointer<TAnim> a(first), b(second);
    QTest::qWait(TAnim::Interval * (TAnim::Steps + 6));
    EXPECT_TRUE(a.isNull());
    EXPECT_TRUE(b.isNull());
    EXPECT_TRUE(host.findChildren<QWidget*>().isEmpty());
}

TEST(SendAnim, HostDestroyedMidRunTakesBarAndTimerWithIt) {
    auto* host = new QWidget;
    host->resize(60, 20); // narrower than 80: the bar starts left of the host
    QPointer<TAnim> anim(TAnim::Create(host, host->width(), 6, TAnim::akSent));
    EXPECT_EQ(anim->AnimBar()->x(), -20);
    QTest::qWait(TAnim::Interval * 2);
    delete host;
    EXPECT_TRUE(anim.isNull());
    QTest::qWait(TAnim::Interval * 8); // no tick may reach the freed bar
}

} // namespace
