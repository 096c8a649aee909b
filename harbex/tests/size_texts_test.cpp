#include "size_texts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "export_texts.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::harbex {
namespace {

constexpr uint64_t MB = 1ull << 20;
constexpr uint64_t GB = MB << 10;
constexpr uint64_t TB = GB << 10;

TEST(HarbexSizeTexts, SelectedSize) {
    // Megabytes are cut, not rounded, so one byte less than 1 MB still shows 0. From 1 GB the text
    // has two decimals: 1536 MB / 1024 = 1.50 GB.
    const struct {
        uint64_t bytes;
        const char* text;
    } cases[] = {
        {0, " 0 MB"},
        {MB - 1, " 0 MB"},
        {700 * MB, " 700 MB"},
        {1536 * MB, " 1.50 GB"},
        {2 * TB + 256 * GB, " 2.25 TB"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatSelectedSize(c.bytes), c.text) << c.bytes;
}

TEST(HarbexSizeTexts, FreeSpaceForms) {
    // The unit of the free space is chosen separately from that of the total. 800 MB appears as
    // 800 / 1024 = 0.78 GB, while 300 MB stays in megabytes even beside a total of 20 GB.
    const struct {
        uint64_t freeBytes, totalBytes;
        const char* text;
    } cases[] = {
        {1536 * MB, 500 * GB, "(Free: 1.50 GB / Total: 500.00 GB)"},
        {800 * MB, 2 * TB, "(Free: 0.78 GB / Total: 2.00 TB)"},
        {TB + 512 * GB, 2 * TB, "(Free: 1.50 TB / Total: 2.00 TB)"},
        {300 * MB, 20 * GB, "(Free: 300 MB / Total: 20.00 GB)"},
        {300 * MB, 900 * MB, "(Free: 300 MB / Total: 900 MB)"},
        {0, 0, "(Free: 0 MB / Total: 0 MB)"},  // also the form of a failed query
    };
    for (const auto& c : cases) EXPECT_EQ(FormatFreeSpace(c.freeBytes, c.totalBytes), c.text);
}

TEST(HarbexSizeTexts, PercentReachesHundredAtCompletion) {
    EXPECT_EQ(PercentText(4, 4), "( 100 / 100 )");
    EXPECT_EQ(PercentText(0, 4), "( 0 / 100 )");
    // One of three is 33.3 percent and is cut to 33. A total of 0 has no percentage, so the last
    // case expects an empty text instead of a division.
    EXPECT_EQ(PercentText(1, 3), "( 33 / 100 )");
    EXPECT_EQ(PercentText(3, 0), "");
}

TEST(HarbexSizeTexts, ByteCountOfTheLibrarySize) {
    // Converting a double outside the range of uint64_t is undefined in C++, so the limits are
    // handled explicitly: negative values and NaN become 0, and 1e30 or infinity becomes
    // UINT64_MAX.
    const struct {
        double size;
        uint64_t bytes;
    } cases[] = {
        {1536.0 * MB + 0.9, 1536 * MB},  // truncated
        {0.0, 0},
        {-5.0, 0},
        {std::nan(""), 0},
        {1e30, UINT64_MAX},
        {std::numeric_limits<double>::infinity(), UINT64_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(ByteCount(c.size), c.bytes) << c.size;
}

TEST(HarbexSizeTexts, TargetNames) {
    std::tm when{};
    // The tm structure counts years from 1900 and months from 0, so 115 and 0 stand for January
    // 2015.
    when.tm_year = 115;
    when.tm_mon = 0;
    when.tm_mday = 27;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 0;
    EXPECT_EQ(TargetName("/media/usb/", ExportKind::Avi, when), "/media/usb/20150127090500/");
    EXPECT_EQ(TargetName("/media/usb/", ExportKind::Package, when),
              "/media/usb/20150127090500.exe");
    // The complete name is limited to 259 characters, so a folder of 300 characters is itself cut
    // and no date is left in the result.
    EXPECT_EQ(TargetName(std::string(300, 'x'), ExportKind::Avi, when).size(), 259u);
}

class HarbexTextsFile : public zelvo::test::SandboxedTest {};

TEST_F(HarbexTextsFile, KeysWithDefaults) {
    const auto file = WriteFile("playback.string.ini",
                                "[FILEEXPORT]\nIDS_FE_READY=Bereit\nIDS_FE_OK=\n"
                                "IDS_FE_WRITE=" +
                                    std::string(400, 'w') + "\n");
    const ExportTexts texts(file.string());
    EXPECT_EQ(texts.Text("IDS_FE_READY"), "Bereit");
    EXPECT_EQ(texts.Text("IDS_FE_OK", "OK"), "");  // present and empty
    EXPECT_EQ(texts.Text("IDS_FE_COMPLETE"), "Backup Complete !!!");
    // Values from the file are cut to 259 characters, here from 400.
    EXPECT_EQ(texts.Text("IDS_FE_WRITE").size(), 259);
    // A file that does not exist is no error: known keys give their built-in text, and the
    // caller's default is used for IDS_FE_CANCEL.
    const ExportTexts missing((Sandbox() / "none.ini").string());
    EXPECT_EQ(missing.Text("IDS_FE_MSG_INVALID_SIZE"),
              "Not enough disk capacity.\nPlease check if the disk has sufficient storage space.");
    EXPECT_EQ(missing.Text("IDS_FE_CANCEL", "Cancel"), "Cancel");
}

}  // namespace
}  // namespace zelvo::harbex
