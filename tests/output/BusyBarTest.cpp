// The busy sign of the job windows as the user sees it, in the style the
// program runs with: a bar set busy moves (a later grab of it differs from
// an earlier one), drawn in the style's highlight; measured again, it shows
// its share filled and stops.
#include "output/TForm15.h"
#include "tests/output/JobWindowChecks.h"

#include <QApplication>
#include <QImage>
#include <QProgressBar>
#include <QStyle>
#include <QTest>
#include <gtest/gtest.h>

namespace {

QImage Grab(QWidget* widget)
{
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(BusyBar, AJobWindowsBusyBarMovesUntilItIsMeasuredAgain)
{
    SCOPED_TRACE("style " + QApplication::style()->name().toStdString());
    TForm15 window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.SetBarBusy();
    QProgressBar* bar = window.ProgressBar1;
    const QColor highlight = bar->palette().color(QPalette::Highlight);

    const QImage first = Grab(bar);
    // A block, not the whole groove: the bar tells no share.
    const double block = FilledShare(first, bar->rect(), highlight);
    EXPECT_GT(block, 0.1);
    EXPECT_LT(block, 0.4);
    QImage later;
    EXPECT_TRUE(QTest::qWaitFor([&] { return (later = Grab(bar)) != first; }, 10000)) << "the busy bar stands still";
    EXPECT_NEAR(FilledShare(later, bar->rect(), highlight), block, 0.05);

    window.SetBarMaximum(4);
    window.SetBarPosition(2);
    EXPECT_NEAR(FilledShare(Grab(bar), bar->rect(), highlight), 0.5, 0.08);
    EXPECT_FALSE(window.BarBusy());
}

} // namespace
