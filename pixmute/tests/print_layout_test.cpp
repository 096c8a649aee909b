/*
 * Checks the arithmetic and choices behind a printed page without a printer: the size and
 * orientation of the image, the document's name and the resolution. Each test feeds plain values
 * to one function and compares the result with a table, so no state passes between rows. Sizes
 * scale from 96 dpi, where one image row or column takes one printer dot.
 */
#include "print_layout.h"

#include <gtest/gtest.h>

namespace zelvo::pixmute {
namespace {

struct GeometryCase {
    int w, h, dpi;
    // sourceHeight is the image height after any doubling of rows; width and height are that
    // stretched image in printer dots.
    int sourceHeight, width, height;
    bool landscape;
};

class PrintGeometryTest : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(PrintGeometryTest, StretchScaleAndOrientation) {
    const GeometryCase& c = GetParam();
    const PrintGeometry g = ComputePrintGeometry(c.w, c.h, c.dpi, c.dpi);
    EXPECT_EQ(g.sourceHeight, c.sourceHeight);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
    EXPECT_EQ(g.landscape, c.landscape);
}

// The rows sit on both sides of each limit. Height doubles at 640x288 but not at 639 wide or 289
// high, and the page turns at 705 wide but not at 704, even though 704x480 is wider than it is
// high. The last row doubles 100 to 200, then scales by 300 / 96: 705 gives 2203.125, cut to 2203,
// and 200 gives 625.
INSTANTIATE_TEST_SUITE_P(Cases, PrintGeometryTest,
                         ::testing::Values(GeometryCase{704, 240, 96, 480, 704, 480, false},
                                           GeometryCase{704, 240, 600, 480, 4400, 3000, false},
                                           GeometryCase{720, 288, 96, 576, 720, 576, true},
                                           GeometryCase{720, 289, 96, 289, 720, 289, true},
                                           GeometryCase{1280, 720, 96, 720, 1280, 720, true},
                                           GeometryCase{639, 200, 96, 200, 639, 200, false},
                                           GeometryCase{640, 288, 96, 576, 640, 576, false},
                                           GeometryCase{705, 100, 300, 200, 2203, 625, true}));

// Each axis uses its own resolution: 704 * 600 / 96 = 4400 across, and the doubled height 480 *
// 300 / 96 = 1500 down.
TEST(PrintGeometry, HorizontalAndVerticalResolutionApartAndNoOverflow) {
    const PrintGeometry g = ComputePrintGeometry(704, 240, 600, 300);
    EXPECT_EQ(g.width, 4400);
    EXPECT_EQ(g.height, 1500);
    EXPECT_EQ(ComputePrintGeometry(60000, 60000, 2400, 2400).width, 1500000);
}

TEST(PrintDocumentName, IsTheFileName) {
    const struct {
        const char* save;
        const char* image;
        const char* name;
    } cases[] = {
        {"C:\\out\\a.jpg", "", "a.jpg"},
        {"/home/me/pix/out_b.jpg", "/tmp/a.jpg", "out_b.jpg"},
        {"b.jpg", "", "b.jpg"},
        // No suggested name: the image's own.
        {"", "/srv/capture/cam1.jpg", "cam1.jpg"},
        {"/home/me/", "", ""},
        {"", "", ""},
        // Characters beyond ASCII are kept whole.
        {"사진함\\캡처.jpg", "", "캡처.jpg"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintDocumentName(c.save, c.image), c.name) << c.save;
}

// The highest supported value not above 600 wins, so {360, 720} gives 360. With no usable value,
// as in an empty list, {0, -1} or {1200, 2400}, the answer is 600.
TEST(ChoosePrintDpi, PrinterResolutionUpTo600) {
    const std::pair<QList<int>, int> cases[] = {
        {{300, 600, 1200}, 600}, {{150, 300}, 300}, {{1200, 2400}, 600}, {{}, 600},
        {{0, -1}, 600},          {{600}, 600},      {{360, 720}, 360},
    };
    for (const auto& [supported, dpi] : cases) EXPECT_EQ(ChoosePrintDpi(supported), dpi);
}

}  // namespace
}  // namespace zelvo::pixmute
