// Dialog units to pixels: the figures each window's template relies on, and the base
// units taken from the font.

#include "zelvo/dialog_units.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QLabel>
#include <cmath>

namespace zelvo {
namespace {

// Horizontal values scale by base.x / 4 and vertical ones by base.y / 8, multiplying first and
// dropping the fraction last. In the first row x is 7 * 6 / 4 = 10.5, kept as 10, and y is 286 *
// 16 / 8 = 572. In the negative row -7 * 6 / 4 gives -10, where rounding down would give -11. In
// the last row 400,000,000 * 16 is 6.4 billion, yet the quotient 1.6 billion fits an int.
TEST(DialogUnits, FiguresForGivenBaseUnits) {
    const struct {
        const char* name;
        QRect units;
        DialogBaseUnits base;
        QRect pixels;
    } cases[] = {
        {"control, half pixels truncated", {7, 286, 50, 14}, {6, 16}, {10, 572, 75, 28}},
        {"whole template", {0, 0, 459, 307}, {7, 15}, {0, 0, 803, 575}},
        {"one base unit each way", {4, 8, 4, 8}, {7, 15}, {7, 15, 7, 15}},
        {"nothing", {0, 0, 0, 0}, {7, 15}, {0, 0, 0, 0}},
        {"negative offsets truncate toward zero", {-7, -3, 10, 10}, {6, 16}, {-10, -6, 15, 20}},
        // The products pass 32 bits; the results still fit.
        {"no overflow on the way", {0, 0, 400'000'000, 0}, {16, 16}, {0, 0, 1'600'000'000, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DialogUnitsToPixels(c.units, c.base), c.pixels) << c.name;
    }
}

TEST(DialogUnits, BaseUnitsComeFromTheFont) {
    QFont small;
    small.setPixelSize(12);
    QFont large = small;
    large.setPixelSize(24);

    // The horizontal base is the mean advance of the 52 letters rounded to the nearest pixel,
    // hence the tolerance of 0.5; the vertical base is the full font height.
    const DialogBaseUnits base = DialogBaseUnitsOf(small);
    const QFontMetrics metrics(small);
    const double average = metrics.horizontalAdvance(QStringLiteral(
                               "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                           52.0;
    EXPECT_GT(base.x, 0);
    EXPECT_LE(std::abs(base.x - average), 0.5);
    EXPECT_EQ(base.y, metrics.height());

    // Four units across and eight down make exactly one base unit, so no rounding enters here.
    EXPECT_EQ(DialogUnitsToPixels(QSize(4, 8), small), QSize(base.x, base.y));
    EXPECT_EQ(DialogUnitsToPixels(QRect(4, 8, 4, 8), small), QRect(base.x, base.y, base.x, base.y));
    const QSize a = DialogUnitsToPixels(QSize(310, 359), small);
    const QSize b = DialogUnitsToPixels(QSize(310, 359), large);
    // Base units are whole pixels, so doubling the font size doubles the result only roughly.
    EXPECT_NEAR(double(b.width()) / a.width(), 2.0, 0.25);
    EXPECT_NEAR(double(b.height()) / a.height(), 2.0, 0.25);
}

TEST(DialogUnits, PlaceControlUsesTheDialogFont) {
    QFont font;
    font.setPixelSize(13);
    QLabel label;
    PlaceControl(&label, font, 7, 17, 196, 14);
    EXPECT_EQ(label.geometry(),
              DialogUnitsToPixels(QRect(7, 17, 196, 14), DialogBaseUnitsOf(font)));
}

}  // namespace
}  // namespace zelvo
