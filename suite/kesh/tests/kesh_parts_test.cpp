// The pieces of libKesh.so that need no DVR: span selection, names, the package format.

#include <gtest/gtest.h>

#include <numeric>

#include "export_writer.h"
#include "recording_selection.h"
#include "setup_view.h"

namespace zelvo::kesh {
namespace {

TEST(KeshSelection, OverlapWithTheSpan) {
    const struct {
        int start;
        uint32_t duration;
        int from, to;
        bool overlaps;
    } cases[] = {
        {100, 50, 120, 200, true},   // starts before, ends inside
        {100, 50, 150, 200, false},  // ends exactly at the start of the span
        {200, 50, 120, 200, false},  // starts exactly at the end of the span
        {130, 10, 120, 200, true},   // inside
        {100, 500, 120, 200, true},  // covers the span
        {150, 0, 120, 200, true},    // no length: one second
        {100, 50, 200, 120, false},  // an end before the start takes nothing
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Overlaps(c.start, c.duration, c.from, c.to), c.overlaps)
            << c.start << "+" << c.duration << " in " << c.from << "-" << c.to;
    }
}

TEST(KeshSelection, SameRecordingInTwoModesIsTakenOnce) {
    const std::vector<dvr::FileEntry> list = {{{1, 0, 0}, 600}, {{2, 0, 0}, 600}};
    std::vector<Recording> chosen;
    AddOverlapping(chosen, 3, 0, list, 0, 86400);
    AddOverlapping(chosen, 3, 1, list, 0, 86400);
    AddOverlapping(chosen, 4, 1, list, 3600 + 1800, 86400);
    ASSERT_EQ(chosen.size(), 3u);
    EXPECT_EQ(chosen[1].fileIndex, 1u);
    EXPECT_EQ(chosen[1].modeIndex, 0);
    EXPECT_EQ(chosen[2].channel, 4);
    EXPECT_EQ(chosen[2].fileIndex, 1u);
    EXPECT_EQ(RecordingFileName(chosen[0], {56, 1, 5}), "CH03_20260105_010000.avi");
}

TEST(KeshSetupTexts, KindVersionAndFailure) {
    EXPECT_EQ(DvrKindText(105), "DVR (login reply 105)");
    EXPECT_EQ(DvrKindText(2), "VADA (login reply 2)");
    EXPECT_EQ(VersionText(0x03010001), "3.1.0.1 (0x03010001)");
    EXPECT_EQ(SetupDvrText({105, 16, 0x03010001}),
              "Kind: DVR (login reply 105)\nVersion: 3.1.0.1 (0x03010001)\nChannels: 16");
    EXPECT_EQ(SetupFailedText("Connection failed", ""), "Connection failed: no reason was given.");
}

TEST(KeshPackage, ScriptHeaderAndTarBlocks) {
    const std::string script = PackageScript();
    EXPECT_EQ(script.size(), PackageHeaderSize());
    EXPECT_EQ(script.size() % 512, 0u);
    EXPECT_EQ(script.rfind("#!/bin/sh\n", 0), 0u);
    EXPECT_NE(script.find("skip=" + std::to_string(PackageHeaderSize() + 1)), std::string::npos);
    EXPECT_NE(script.find("xdg-open \"$file\""), std::string::npos);  // names stay quoted

    const std::string header = TarHeader("CH01_20260105_010349.avi", 200000, 1700000000);
    ASSERT_EQ(header.size(), 512u);
    EXPECT_EQ(header.substr(124, 12), std::string("00000606500") + '\0');  // 200000 in octal
    EXPECT_EQ(header.substr(257, 6), std::string("ustar") + '\0');
    unsigned sum = 0;
    for (size_t i = 0; i < header.size(); ++i) {
        sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(header[i]);
    }
    EXPECT_EQ(std::stoul(header.substr(148, 6), nullptr, 8), sum);
}

}  // namespace
}  // namespace zelvo::kesh
