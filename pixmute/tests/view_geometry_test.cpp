/*
 * Checks the path from an image's size to its window and from a drag back to image pixels.
 * FitImageToScreen picks the view size, MainWindowRect and LayoutForView build the window and
 * controls around it, and FitIntoView gives the size at which the image is shown. ViewScale then
 * relates the image to what is shown, and ImageRegionFromView uses such a scale to turn two view
 * points into a rectangle of the image. The functions are called with plain numbers, so no window
 * is opened.
 */
#include "view_geometry.h"

#include <gtest/gtest.h>

#include "layout_cases.h"

namespace zelvo::pixmute {
namespace {

// Image size, screen size and the view size expected from them, in pixels.
struct ScreenFitCase {
    int w, h, sw, sh;
    int vw, vh;
};

class ScreenFitTest : public ::testing::TestWithParam<ScreenFitCase> {};

TEST_P(ScreenFitTest, FitsImageIntoScreenLessFrame) {
    const ScreenFitCase& c = GetParam();
    EXPECT_EQ(FitImageToScreen(c.w, c.h, c.sw, c.sh), QSize(c.vw, c.vh));
}

// A 1280x1024 screen leaves 1243x924 for the image, as the frame takes 37 across and 100 down.
// 1920x1080 is cut to 1243 wide, and 1080 * 1243 / 1920 = 699.19 gives 699. 4000x3000 at that
// width would be 932 high, so the height limit takes over: 4000 * 924 / 3000 = 1232. Results are
// truncated: the last row's 1108.8 gives 1108.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScreenFitTest,
    ::testing::Values(ScreenFitCase{1920, 1080, 1280, 1024, 1243, 699},  // by width
                      ScreenFitCase{640, 480, 1280, 1024, 640, 480},     // small: own size
                      ScreenFitCase{1000, 3000, 1280, 1024, 308, 924},   // by height
                      // Width first, then the height still too tall.
                      ScreenFitCase{4000, 3000, 1280, 1024, 1232, 924},
                      ScreenFitCase{1243, 924, 1280, 1024, 1243, 924},  // exactly the limits
                      ScreenFitCase{5000, 3000, 0, 0, 5000, 3000},      // no screen size
                      // A sliver would round to no width; it keeps one pixel.
                      ScreenFitCase{10, 100000, 1280, 1024, 1, 924},
                      // Sides whose products overflow 32 bits.
                      ScreenFitCase{60000, 50000, 1280, 1024, 1108, 924}));

TEST(ViewGeometry, LargeImageWindowAndScale) {
    const QSize view = FitImageToScreen(1920, 1080, 1280, 1024);
    EXPECT_EQ(MainWindowRect(view), QRect(0, 0, 1280, 799));
    // Fitting into a view already made for this image must not shrink it again. The width is tried
    // first and gives 699, which fits; going by the height would give 1920 * 699 / 1080 = 1242,
    // one pixel short.
    const QSize shown = FitIntoView(1920, 1080, view.width(), view.height());
    EXPECT_EQ(shown, QSize(1243, 699));
    // The scale is image pixels per shown pixel, so it is above 1 for a reduced image.
    EXPECT_DOUBLE_EQ(ViewScale(1920, shown.width()), 1920.0 / 1243.0);
    EXPECT_DOUBLE_EQ(ViewScale(640, FitIntoView(640, 480, 640, 480).width()), 1.0);
}

TEST(ViewGeometry, FitIntoViewKeepsSmallImagesAndNeverEmpties) {
    EXPECT_EQ(FitIntoView(300, 200, 800, 600), QSize(300, 200));
    EXPECT_EQ(FitIntoView(1600, 1200, 800, 700), QSize(800, 600));
    // At 800 wide the image would be 600 high, more than 500, so the height decides: 1600 * 500 /
    // 1200 = 666.67, cut to 666.
    EXPECT_EQ(FitIntoView(1600, 1200, 800, 500), QSize(666, 500));
    EXPECT_EQ(FitIntoView(100, 100, 0, 0), QSize(1, 1));
    // A shown width of zero gives a scale of 0 instead of a division by zero.
    EXPECT_EQ(ViewScale(100, 0), 0.0);
}

// Reset and Print line up with the group's left edge, Save and Close with its right: 10 + 1255 =
// 1265 = 1180 + 85. Neighbours are 5 apart, and the row starts 8 below the group, at 5 + 724 + 8 =
// 737.
TEST(ViewGeometry, ControlsAroundTheView) {
    const ControlLayout layout = LayoutForView(QSize(1243, 699));
    EXPECT_EQ(layout.group, QRect(10, 5, 1255, 724));
    EXPECT_EQ(layout.host, QRect(15, 22, 1243, 699));
    EXPECT_EQ(layout.reset, QRect(10, 737, 85, 23));
    EXPECT_EQ(layout.print, QRect(100, 737, 85, 23));
    EXPECT_EQ(layout.save, QRect(1090, 737, 85, 23));
    EXPECT_EQ(layout.close, QRect(1180, 737, 85, 23));
}

// However small or oddly shaped the image, the four buttons keep apart inside the window
// while the image keeps the size it is shown at.
TEST(ViewGeometry, ButtonsFitBesideEachOtherForEveryImageSize) {
    for (const auto& c : test::LayoutCases()) {
        const QSize view = FitImageToScreen(c.image.width(), c.image.height(), 1280, 1024);
        const ControlLayout layout = LayoutForView(view);
        const QRect window(QPoint(0, 0), MainWindowRect(view).size());
        // Only the buttons are passed, because the host lies inside the group and LayoutFaults
        // would report that as an overlap.
        const std::string faults = test::LayoutFaults({{"Reset", layout.reset},
                                                       {"Print", layout.print},
                                                       {"Save", layout.save},
                                                       {"Close", layout.close}},
                                                      window);
        EXPECT_EQ(faults, "") << c.name;
        EXPECT_EQ(layout.host.size(), view) << c.name;
        EXPECT_TRUE(layout.group.contains(layout.host)) << c.name;
        EXPECT_TRUE(window.contains(layout.group)) << c.name;
        // For narrow images the minimum width sets the window, not the view, which keeps its own
        // size.
        EXPECT_GE(window.width(), kMinLayoutWidth + kFrameExtraWidth) << c.name;
    }
    // Wide enough images keep the window the image gives.
    EXPECT_EQ(MainWindowRect(QSize(kMinLayoutWidth, 10)).width(), kMinLayoutWidth + 37);
    EXPECT_EQ(MainWindowRect(QSize(800, 10)).width(), 837);
}

// a and b are the two ends of a drag in view pixels, in either order; expected is in image pixels.
struct RegionCase {
    const char* name;
    QPoint a, b;
    double scale;
    QRect expected;
};

class RegionTest : public ::testing::TestWithParam<RegionCase> {};

TEST_P(RegionTest, MapsOrdersAndClampsTheDrag) {
    const RegionCase& c = GetParam();
    // The image is 400x300 in each row, so a corner at (900, 900) is clamped to (400, 300), and
    // from (350, 250) that leaves 50x50. An empty region has to be the default QRect(): one such
    // as QRect(12, 12, 0, 0) would not compare equal.
    EXPECT_EQ(ImageRegionFromView(c.a, c.b, c.scale, QSize(400, 300)), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RegionTest,
    ::testing::Values(RegionCase{"down-right", {10, 20}, {30, 50}, 2.0, QRect(20, 40, 40, 60)},
                      RegionCase{"up-left", {30, 50}, {10, 20}, 2.0, QRect(20, 40, 40, 60)},
                      RegionCase{"up-right", {10, 50}, {30, 20}, 2.0, QRect(20, 40, 40, 60)},
                      // 3 * 1.5 = 4.5 and 7 * 1.5 = 10.5 truncate toward zero.
                      RegionCase{"truncated", {3, 3}, {7, 7}, 1.5, QRect(4, 4, 6, 6)},
                      RegionCase{"click", {12, 12}, {12, 12}, 1.0, QRect()},
                      RegionCase{"no height", {5, 12}, {90, 12}, 1.0, QRect()},
                      RegionCase{
                          "beyond the image", {350, 250}, {900, 900}, 1.0, QRect(350, 250, 50, 50)},
                      RegionCase{"wholly outside", {500, 10}, {600, 20}, 1.0, QRect()},
                      RegionCase{"negative", {-20, -20}, {10, 10}, 1.0, QRect(0, 0, 10, 10)}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name) {
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        }
        return name;
    });

}  // namespace
}  // namespace zelvo::pixmute
