/*
 * Checks the image functions beneath the dialog without opening a window: blurring a region,
 * converting and scaling for the view, reading and writing files, and adjusting paths. Pixel
 * results are compared with the same operation done directly in OpenCV or with values worked out
 * by hand. The file tests write into a sandbox and read back, so they check the stored depth and
 * format as well as the return value.
 */
#include "image_ops.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <opencv2/imgcodecs.hpp>

#include "test_images.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::pixmute {
namespace {

using test::ExpectedBlur;
using test::NoiseImage;
using test::SameImage;

// The OpenCV type of the image and the region to blur, in image pixels.
struct BlurCase {
    int type;
    QRect region;
};

class BlurRegionTest : public ::testing::TestWithParam<BlurCase> {};

TEST_P(BlurRegionTest, EqualsBoxFilterOnTheRegionOfAFullCopy) {
    const BlurCase& c = GetParam();
    const cv::Mat source = NoiseImage(320, 240, c.type);
    // BlurImageRegion works in place, so it gets a copy and source stays available for the
    // comparisons.
    cv::Mat work = source.clone();
    ASSERT_TRUE(BlurImageRegion(work, c.region));
    const cv::Rect roi(c.region.x(), c.region.y(), c.region.width(), c.region.height());
    EXPECT_TRUE(SameImage(work, ExpectedBlur(source, roi)));
    // Outside the region nothing moved.
    cv::Mat outside = cv::Mat::ones(source.size(), CV_8U);
    // As a mask, nonzero pixels are counted and zero ones skipped, so this leaves only the
    // surroundings of the region.
    outside(roi).setTo(0);
    cv::Mat diff;
    cv::absdiff(work, source, diff);
    EXPECT_EQ(cv::norm(diff, cv::NORM_INF, outside), 0.0);
    // Without the mask some difference must remain; otherwise a blur that did nothing would pass
    // the check above.
    EXPECT_GT(cv::norm(diff, cv::NORM_INF), 0.0);
}

// The corner cases touch the border exactly: 250 + 70 = 320 and 190 + 50 = 240. They are still
// inside and must be blurred.
INSTANTIATE_TEST_SUITE_P(
    Cases, BlurRegionTest,
    ::testing::Values(BlurCase{CV_8UC3, QRect(100, 60, 90, 70)},   // inside
                      BlurCase{CV_8UC3, QRect(0, 0, 50, 40)},      // top-left corner
                      BlurCase{CV_8UC3, QRect(250, 190, 70, 50)},  // bottom-right corner
                      BlurCase{CV_8UC3, QRect(0, 0, 320, 240)},    // everything
                      BlurCase{CV_8UC3, QRect(30, 30, 1, 200)},    // one column
                      BlurCase{CV_8UC1, QRect(20, 10, 100, 100)},
                      BlurCase{CV_8UC4, QRect(20, 10, 100, 100)},
                      BlurCase{CV_16UC1, QRect(20, 10, 100, 100)},
                      BlurCase{CV_16UC3, QRect(200, 5, 120, 60)}));

// A region that sticks out is refused as a whole, not clipped: 60 + 10 = 70 is beyond the width of
// 64, and x = -1 is one column too far left. A zero width is refused too.
TEST(BlurRegion, EmptyOrOutsideRegionsChangeNothing) {
    const cv::Mat source = NoiseImage(64, 48, CV_8UC3);
    for (const QRect& region :
         {QRect(), QRect(10, 10, 0, 5), QRect(60, 40, 10, 10), QRect(-1, 0, 5, 5)}) {
        cv::Mat work = source.clone();
        EXPECT_FALSE(BlurImageRegion(work, region)) << region.x() << "," << region.y();
        EXPECT_TRUE(SameImage(work, source));
    }
}

// Worked values: 65535 in 16 bits becomes 255, and 0.5 as a float becomes 127.5, rounded to 128.
// Alpha is dropped and not blended, so a fully transparent pixel keeps its colour. Of two channels
// the first is shown as grey.
TEST(ViewImage, AnyImageBecomesEightBitBgr) {
    cv::Mat grey(2, 2, CV_8UC1, cv::Scalar(77));
    cv::Mat deep(2, 2, CV_16UC1, cv::Scalar(65535));
    cv::Mat alpha(2, 2, CV_8UC4, cv::Scalar(10, 20, 30, 0));
    cv::Mat real(2, 2, CV_32FC3, cv::Scalar(1.0, 0.5, 0.0));
    cv::Mat twoChannels(2, 2, CV_8UC2, cv::Scalar(90, 255));
    const std::pair<cv::Mat, cv::Vec3b> cases[] = {
        {grey, {77, 77, 77}},  {deep, {255, 255, 255}},     {alpha, {10, 20, 30}},
        {real, {255, 128, 0}}, {twoChannels, {90, 90, 90}},
    };
    for (const auto& [input, pixel] : cases) {
        const cv::Mat before = input.clone();
        const cv::Mat view = ToViewImage(input);
        ASSERT_EQ(view.type(), CV_8UC3);
        EXPECT_EQ(view.at<cv::Vec3b>(1, 1), pixel) << input.type();
        EXPECT_TRUE(SameImage(input, before));  // display only
    }
    // An empty image gives an empty result and no OpenCV exception.
    EXPECT_TRUE(ToViewImage(cv::Mat()).empty());
}

TEST(ViewImage, ScaledBilinearlyToTheViewSize) {
    const cv::Mat source = NoiseImage(400, 300, CV_8UC3);
    const cv::Mat scaled = ScaleForView(source, QSize(200, 150));
    cv::Mat expected;
    // The zero factors make OpenCV derive the scale from the target size. On noise another
    // interpolation would give other pixels, so equality also fixes the method.
    cv::resize(source, expected, cv::Size(200, 150), 0, 0, cv::INTER_LINEAR);
    EXPECT_TRUE(SameImage(scaled, expected));
}

class ImageFiles : public zelvo::test::SandboxedTest {};

TEST_F(ImageFiles, WriteByExtensionAndRefuseWhatCannotBeWritten) {
    const cv::Mat image = NoiseImage(40, 30, CV_8UC3);
    const std::string png = (Sandbox() / "a.png").string();
    ASSERT_TRUE(WriteImageFile(png, image));
    EXPECT_EQ(zelvo::test::ReadFile(png).substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_TRUE(SameImage(LoadImageFile(png), image));  // lossless round trip

    const std::string jpg = (Sandbox() / "b.jpg").string();
    ASSERT_TRUE(WriteImageFile(jpg, image));
    EXPECT_EQ(zelvo::test::ReadFile(jpg).substr(0, 3), "\xff\xd8\xff");

    // Four ways to fail: an unknown extension, no extension, a missing folder and an empty image.
    // WriteImageFile adds no extension itself; WithDefaultExtension does that.
    EXPECT_FALSE(WriteImageFile((Sandbox() / "c.nosuchformat").string(), image));
    EXPECT_FALSE(WriteImageFile((Sandbox() / "c").string(), image));
    EXPECT_FALSE(WriteImageFile((Sandbox() / "missing" / "d.jpg").string(), image));
    EXPECT_FALSE(WriteImageFile((Sandbox() / "e.jpg").string(), cv::Mat()));
    EXPECT_FALSE(std::filesystem::exists(Sandbox() / "e.jpg"));
}

// Formats of 8-bit samples get wide samples scaled as the view shows them, not cut to
// 255; formats that hold the depth keep the samples as they are.
TEST_F(ImageFiles, WideSamplesAreScaledOnlyForEightBitFormats) {
    // Going from 16 to 8 bits divides by 257: 30000 gives 116.7, rounded to 117, 1000 gives 3.9,
    // rounded to 4, and 65535 gives 255. Cutting off would turn the first two into 255. The
    // upper-case BMP name shows that the case of the extension does not matter.
    const cv::Mat deep(16, 16, CV_16UC3, cv::Scalar(30000, 1000, 65535));
    const cv::Mat real(16, 16, CV_32FC1, cv::Scalar(0.5));
    const struct {
        const cv::Mat* image;
        const char* name;
        int type;         // as read back
        cv::Scalar mean;  // of the read-back samples
        // JPEG is lossy and may be off by 2; BMP and PNG must match exactly.
        double tolerance;
    } cases[] = {
        {&deep, "deep.jpg", CV_8UC3, cv::Scalar(117, 4, 255), 2.0},
        {&deep, "deep.BMP", CV_8UC3, cv::Scalar(117, 4, 255), 0.0},
        {&deep, "deep.png", CV_16UC3, cv::Scalar(30000, 1000, 65535), 0.0},
        {&real, "real.jpg", CV_8UC1, cv::Scalar(128), 2.0},
    };
    for (const auto& c : cases) {
        const std::string path = (Sandbox() / c.name).string();
        ASSERT_TRUE(WriteImageFile(path, *c.image)) << c.name;
        const cv::Mat back = LoadImageFile(path);
        ASSERT_EQ(back.type(), c.type) << c.name;
        // The images have one colour throughout, so the mean of a channel is the value of its
        // pixels.
        const cv::Scalar mean = cv::mean(back);
        // A cv::Scalar has four entries, and only those of channels that exist are compared.
        for (int i = 0; i < back.channels(); ++i) {
            EXPECT_NEAR(mean[i], c.mean[i], c.tolerance) << c.name << " channel " << i;
        }
    }
}

TEST_F(ImageFiles, LoadKeepsDepthAndChannelsAndRejectsGarbage) {
    const cv::Mat deep = NoiseImage(20, 10, CV_16UC1);
    const cv::Mat alpha = NoiseImage(20, 10, CV_8UC4);
    cv::imwrite((Sandbox() / "deep.png").string(), deep);
    cv::imwrite((Sandbox() / "alpha.png").string(), alpha);
    EXPECT_TRUE(SameImage(LoadImageFile((Sandbox() / "deep.png").string()), deep));
    EXPECT_TRUE(SameImage(LoadImageFile((Sandbox() / "alpha.png").string()), alpha));
    // The bytes begin like a JPEG, so neither the name nor the start of a file is enough.
    // Undecodable and missing files both give an empty image.
    EXPECT_TRUE(LoadImageFile(WriteFile("bad.jpg", "\xff\xd8\xff not a jpeg").string()).empty());
    EXPECT_TRUE(LoadImageFile((Sandbox() / "none.png").string()).empty());
}

TEST(DefaultExtension, AddedOnlyWithoutAnExtension) {
    EXPECT_EQ(WithDefaultExtension("/tmp/out"), "/tmp/out.jpg");
    EXPECT_EQ(WithDefaultExtension("/tmp/out.png"), "/tmp/out.png");
    // The dot belongs to a folder, and only the last part of the path decides.
    EXPECT_EQ(WithDefaultExtension("/tmp/shots.d/out"), "/tmp/shots.d/out.jpg");
    EXPECT_EQ(WithDefaultExtension(""), "");
}

// Relative paths stay relative, and a name without separators comes back unchanged.
TEST(CommandLinePath, BackslashesSeparateFolders) {
    const std::pair<const char*, const char*> cases[] = {
        {"\\home\\me\\shot.jpg", "/home/me/shot.jpg"},
        {"captures\\a.jpg", "captures/a.jpg"},
        {"a.jpg", "a.jpg"},
        {"", ""},
    };
    for (const auto& [value, path] : cases) EXPECT_EQ(FromCommandLinePath(value), path) << value;
}

}  // namespace
}  // namespace zelvo::pixmute
