// Where a window's frame ends up on a screen's free area.

#include "zelvo/window_placement.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace zelvo {
namespace {

TEST(WindowPlacement, FrameIsMovedAndCutIntoTheArea) {
    const QRect screen(0, 0, 1920, 1080);
    // The top 30 rows are taken, so the free area runs from y = 30 down to the same bottom edge at
    // 1080.
    const QRect panelOnTop(0, 30, 1920, 1050);
    const struct {
        const char* name;
        QRect frame;
        QRect area;
        // Says whether the size may be cut. The position is corrected either way, and a frame that
        // is too large but fixed keeps its size and lines up with the top-left corner.
        bool mayShrink;
        QRect expected;
    } cases[] = {
        {"inside stays", {100, 100, 800, 600}, screen, false, {100, 100, 800, 600}},
        {"title bar above the top edge", {0, -20, 800, 600}, screen, false, {0, 0, 800, 600}},
        {"bottom cut off moves up", {0, 0, 1343, 1120}, screen, true, {0, 0, 1343, 1080}},
        {"too tall, fixed size: top-left kept",
         {0, -20, 1084, 1256},
         screen,
         false,
         {0, 0, 1084, 1256}},
        {"too tall, may shrink", {300, 50, 1084, 1256}, screen, true, {300, 0, 1084, 1080}},
        {"past the right edge", {1500, 10, 600, 400}, screen, false, {1320, 10, 600, 400}},
        {"under a panel", {10, 0, 800, 600}, panelOnTop, false, {10, 30, 800, 600}},
        {"left of the screen", {-50, 200, 400, 300}, screen, false, {0, 200, 400, 300}},
        {"no area known", {-5, -5, 10, 10}, QRect(), true, {-5, -5, 10, 10}},
    };
    for (const auto& c : cases) {
        // A frame at x = 1500 with width 600 would end at 2100, which is 180 past 1920, so it
        // moves to 1320. An empty area leaves the frame as it was.
        EXPECT_EQ(FitFrameInto(c.frame, c.area, c.mayShrink), c.expected) << c.name;
    }
}

TEST(WindowPlacement, ShownWindowsKeepInsideOrSaySo) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget resizable;
    resizable.setWindowTitle("Resizable");
    // Starts outside the area and twice its size, so it has to be both moved and cut. Sizes come
    // from the real screen, so the test suits any resolution.
    resizable.setGeometry(area.x() - 50, area.y() - 40, area.width() * 2, area.height() * 2);
    KeepInsideScreen(&resizable, true);
    // Captures only what showing the window prints: one that could be made to fit must stay
    // silent.
    testing::internal::CaptureStderr();
    resizable.show();
    EXPECT_TRUE(area.contains(resizable.frameGeometry()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    QWidget fixed;
    fixed.setWindowTitle("Fixed");
    // 100 pixels wider than the area and not resizable, so it can't fit. It must go to the
    // top-left corner and name itself by its title on standard error.
    fixed.setFixedSize(area.width() + 100, 50);
    fixed.move(area.x() + 30, area.y() - 30);
    KeepInsideScreen(&fixed, false);
    testing::internal::CaptureStderr();
    fixed.show();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fixed.frameGeometry().topLeft(), area.topLeft());  // the title bar stays reachable
    EXPECT_NE(said.find("Fixed: the window"), std::string::npos) << said;
    EXPECT_NE(said.find("larger than the screen"), std::string::npos) << said;
}

}  // namespace
}  // namespace zelvo
