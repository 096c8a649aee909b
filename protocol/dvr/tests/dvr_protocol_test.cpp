#include "dvr_protocol.h"

#include <gtest/gtest.h>

#include <vector>

#include "list_assembly.h"

namespace zelvo::dvr {
namespace {

// A day in January 2026. A mask list shorter than six is filled up with zeros, so {1} sets mode 0
// alone.
DayEntry Day(uint8_t d, std::array<uint32_t, 6> masks) {
    return DayEntry{DvrDate{56, 1, d}, masks};
}

TEST(DvrProtocolTest, RequestsHaveTheirFixedLayouts) {
    // Both texts are too long for their fields: 13 letters for a user field of 11 bytes, 21 for a
    // password field of 13. One byte of each field belongs to the NUL, which leaves 10 and 12
    // letters.
    const Frame login = BuildLogin("administrator", "averyverylongpassword");
    ASSERT_EQ(login.size(), 36u);
    EXPECT_EQ(LoadLe32(login.data()), kDvrMagic);
    EXPECT_EQ(FrameLength(login.data()), 36u);
    EXPECT_EQ(FrameType(login.data()), DVR_LOGIN);
    // Texts are cut to their fields with the NUL kept.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 12)), "administra");
    // The password field starts at 12 + 11 = 23. The string is built up to the first NUL, so a
    // missing terminator would show as a longer text.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(login.data() + 23)), "averyverylon");
    const auto read = ReadLogin(login.data(), login.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->password, "averyverylon");

    const Frame files = BuildFileListRequest(kModeSensor, 7, DvrDate{56, 3, 9});
    const std::vector<uint8_t> want = {'P', 'J', 'S', 'P', 20, 0, 0, 0, 23, 0,
                                       1,   0,   4,   7,   56, 3, 9, 0, 0,  0};
    EXPECT_EQ(files, want);

    // Four different bytes in the index make a swapped or lost byte visible.
    const Frame start = BuildTransferStart(0x01020304);
    ASSERT_EQ(start.size(), 28u);
    EXPECT_EQ(FrameSub(start.data()), kTransferSubStart);
    EXPECT_EQ(start[12], 2);
    EXPECT_EQ(LoadLe32(start.data() + 16), 0x01020304u);
    EXPECT_EQ(LoadLe16(start.data() + 24), 16384);

    const Frame block = BuildBlockRequest(3);
    EXPECT_EQ(block.size(), 16u);
    EXPECT_EQ(FrameSub(block.data()), 1);
    EXPECT_EQ(ReadBlockRequest(block.data(), block.size()), 3u);
    EXPECT_EQ(BuildKeepAlive().size(), 12u);
    EXPECT_EQ(FrameSub(BuildTransferStop().data()), kTransferSubStop);
    EXPECT_EQ(FrameType(BuildDayListRequest().data()), DVR_SEARCH);
}

// One login reply and what must follow from it: the layout, and the fixed length of a day list
// frame in that layout.
struct LayoutCase {
    uint16_t type;
    uint32_t version;
    DayListLayout layout;
    uint32_t length;
};

class LayoutChoiceTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutChoiceTest, LoginReplyChoosesTheDayListLayout) {
    const LayoutCase c = GetParam();
    const Frame reply = BuildLoginReply(c.type, 16, c.version);
    const auto read = ReadLoginReply(reply.data(), reply.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->channelCount, 16);
    EXPECT_EQ(read->version, c.version);
    EXPECT_EQ(read->layout, c.layout);
    EXPECT_EQ(read->dvrKind, c.type == DVR_LOGIN_REPLY_DVR ? DVR_KIND_DVR : DVR_KIND_VADA);
    EXPECT_EQ(DayListLayoutFor(read->dvrKind, read->wideMasks), c.layout);
    EXPECT_EQ(DayListFrameLength(c.layout), c.length);
}

// The cases stand on both sides of the VADA limit: 0x03010000 is narrow, the next value wide.
// 0xFFFFFFFF must stay wide, which a signed comparison would get wrong because it would see -1.
// For the DVR type the version has no say, so 0x03010001 still gives its own layout.
INSTANTIATE_TEST_SUITE_P(
    Versions, LayoutChoiceTest,
    ::testing::Values(LayoutCase{DVR_LOGIN_REPLY_VADA, 0x03010000, DayListLayout::VadaNarrow, 124},
                      LayoutCase{DVR_LOGIN_REPLY_VADA, 0x03010001, DayListLayout::VadaWide, 204},
                      LayoutCase{DVR_LOGIN_REPLY_VADA, 0xFFFFFFFF, DayListLayout::VadaWide, 204},
                      LayoutCase{DVR_LOGIN_REPLY_DVR, 0x00000001, DayListLayout::Dvr, 164},
                      LayoutCase{DVR_LOGIN_REPLY_DVR, 0x03010001, DayListLayout::Dvr, 164}));

class DayListLayoutTest : public ::testing::TestWithParam<DayListLayout> {};

TEST_P(DayListLayoutTest, EntriesRoundTripAtTheirOffsets) {
    const DayListLayout layout = GetParam();
    const bool vada = layout != DayListLayout::Dvr;
    const uint32_t wide = layout == DayListLayout::VadaWide ? 0x80000001u : 0x8001u;
    std::vector<DayEntry> entries;
    for (uint8_t i = 0; i < 10; ++i)
        entries.push_back(Day(static_cast<uint8_t>(i + 1),
                              {wide, 2u * i, 4, 8, vada ? 0u : 16u, vada ? 0u : 32u}));
    const Frame ex = BuildDayListPart(layout, DVR_DAY_LIST_EX, 0, 0, entries);
    const auto part = ReadDayListPart(ex.data(), ex.size(), layout);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->entries, entries);

    // A plain day list carries no mode-3 mask in the VADA layouts.
    const Frame plain = BuildDayListPart(layout, DVR_DAY_LIST, 0, 0, entries);
    const auto plainPart = ReadDayListPart(plain.data(), plain.size(), layout);
    ASSERT_TRUE(plainPart);
    ASSERT_EQ(plainPart->entries.size(), 10u);
    EXPECT_EQ(plainPart->entries[3].masks[kModeAudio], vada ? 0u : 8u);
    // Not even when the bytes of the mode-3 masks are there: the type decides.
    Frame relabelled = ex;
    StoreLe16(relabelled.data() + 8, DVR_DAY_LIST);
    const auto relabelledPart = ReadDayListPart(relabelled.data(), relabelled.size(), layout);
    ASSERT_TRUE(relabelledPart);
    EXPECT_EQ(relabelledPart->entries[3].masks[kModeAudio], vada ? 0u : 8u);

    // Masks 0 of entry 9 sit where the layout says.
    const size_t offset = layout == DayListLayout::VadaNarrow ? 44 + 6 * 9 : 44 + 12 * 9;
    EXPECT_EQ(layout == DayListLayout::VadaWide ? LoadLe32(ex.data() + offset)
                                                : LoadLe16(ex.data() + offset),
              wide);
    if (layout == DayListLayout::VadaWide) {
        EXPECT_EQ(LoadLe32(ex.data() + (164 + 4 * 9)), 8u);
    }
    if (layout == DayListLayout::VadaNarrow) {
        EXPECT_EQ(LoadLe16(ex.data() + (104 + 2 * 9)), 8u);
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, DayListLayoutTest,
                         ::testing::Values(DayListLayout::Dvr, DayListLayout::VadaWide,
                                           DayListLayout::VadaNarrow));

// The builder writes bad entries just as it is given them, and the reader drops them one at a
// time. A bad entry must not end the reading, which is why a good day stands at the very end.
TEST(DvrProtocolTest, InvalidDayEntriesAreSkippedOneByOne) {
    std::vector<DayEntry> entries = {
        Day(1, {1, 0, 0, 0, 0, 0}),        DayEntry{DvrDate{0, 1, 2}, {1}},  // year byte 0
        DayEntry{DvrDate{56, 13, 2}, {1}},                                   // month 13
        DayEntry{DvrDate{56, 1, 32}, {1}},                                   // day 32
        Day(5, {0, 0, 0, 0, 0, 0}),                                          // no recordings
        Day(6, {0, 0, 0, 8, 0, 0}),  // only mode 3: skipped in a VADA layout
        Day(7, {0, 0, 4, 0, 0, 0}),
    };
    // The EX type lets the mask of day 6 travel, yet the entry is still dropped: in a VADA layout
    // mode 3 does not count when deciding whether a day has recordings.
    const Frame narrow =
        BuildDayListPart(DayListLayout::VadaNarrow, DVR_DAY_LIST_EX, 0, 0, entries);
    const auto part = ReadDayListPart(narrow.data(), narrow.size(), DayListLayout::VadaNarrow);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->entries.size(), 2u);
    EXPECT_EQ(part->entries[0].date.day, 1);
    EXPECT_EQ(part->entries[1].date.day, 7);

    // In the DVR layout a mode-3 mask alone is a recording.
    const Frame dvr = BuildDayListPart(DayListLayout::Dvr, DVR_DAY_LIST, 0, 0, entries);
    const auto dvrPart = ReadDayListPart(dvr.data(), dvr.size(), DayListLayout::Dvr);
    ASSERT_TRUE(dvrPart);
    // Days 1, 6 and 7.
    EXPECT_EQ(dvrPart->entries.size(), 3u);
}

// The count comes off the wire, while the frame has a fixed number of places. Trusting a count of
// 500 would put the last DVR masks near 44 + 500 * 12 = 6044, far outside a frame of 164 bytes.
TEST(DvrProtocolTest, CountsAboveTheLimitReadOnlyTheLimit) {
    Frame frame = BuildDayListPart(DayListLayout::Dvr, DVR_DAY_LIST, 0, 0,
                                   std::vector<DayEntry>(10, Day(3, {1, 0, 0, 0, 0, 0})));
    StoreLe16(frame.data() + 12, 500);
    EXPECT_EQ(ReadDayListPart(frame.data(), frame.size(), DayListLayout::Dvr)->entries.size(), 10u);

    // Thirty entries of time 00:00:00 and duration 0 are still entries; unlike empty days they are
    // not skipped.
    Frame files = BuildFileListPart(0, 0, DvrDate{56, 1, 5}, std::vector<FileEntry>(30));
    StoreLe16(files.data() + 12, 0xFFFF);
    EXPECT_EQ(ReadFileListPart(files.data(), files.size())->entries.size(), 30u);
}

TEST(DvrProtocolTest, FramesShorterThanTheirLayoutAreDropped) {
    // The length field bounds what is read, even when more bytes follow in the buffer.
    struct Case {
        Frame frame;
        // Written over the length field at byte 4. The buffer keeps its full size, so only that
        // field can make a reader refuse.
        uint32_t shortLength;
    };
    // Apart from the file list, cut to 20, each length is one less than the smallest its reader
    // takes: 203 of 204 for the wide day list, and 18 for file info, which is read from 19 bytes
    // up.
    std::vector<Case> cases = {
        {BuildFileListPart(0, 0, DvrDate{56, 1, 5}, std::vector<FileEntry>(3)), 20},
        {BuildDayListPart(DayListLayout::VadaWide, DVR_DAY_LIST_EX, 0, 0, {}), 203},
        {BuildLoginReply(DVR_LOGIN_REPLY_DVR, 4, 1), 19},
        {BuildFileInfo(100, {}), 18},
        {BuildLogin("a", "b"), 35},
        {BuildBlockRequest(1), 15},
        {BuildTransferStart(1), 27},
    };
    for (Case& c : cases) {
        // The copy has to be taken before the length is overwritten, as it serves for the
        // counter-check below.
        const Frame whole = c.frame;
        StoreLe32(c.frame.data() + 4, c.shortLength);
        const uint8_t* p = c.frame.data();
        const size_t n = c.frame.size();
        // Each frame goes through all seven readers and none may take it, so a reader accepting a
        // frame of another type would fail here as well.
        EXPECT_FALSE(ReadFileListPart(p, n) || ReadDayListPart(p, n, DayListLayout::VadaWide) ||
                     ReadLoginReply(p, n) || ReadFileInfo(p, n) || ReadLogin(p, n) ||
                     ReadBlockRequest(p, n) || ReadTransfer(p, n))
            << "type " << FrameType(p);
        // The same bytes with the right length are read.
        const uint8_t* q = whole.data();
        const size_t m = whole.size();
        // One reader that takes the frame is enough. This shows that the length alone caused the
        // refusal above.
        EXPECT_TRUE(ReadFileListPart(q, m) || ReadDayListPart(q, m, DayListLayout::VadaWide) ||
                    ReadLoginReply(q, m) || ReadFileInfo(q, m) || ReadLogin(q, m) ||
                    ReadBlockRequest(q, m) || ReadTransfer(q, m))
            << "type " << FrameType(q);
    }
}

TEST(DvrProtocolTest, FileInfoKeepsSizesAbove2GiBAndDropsBadFrames) {
    const Frame big = BuildFileInfo(0xF0000000u, DvrTime{23, 59, 58});
    const auto info = ReadFileInfo(big.data(), big.size());
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size, 0xF0000000u);
    EXPECT_EQ(info->start, (DvrTime{23, 59, 58}));
    // 0xF0000000 is a multiple of 16384, so plain division gives the exact count, 245760, with no
    // last partial block to add.
    EXPECT_EQ(BlockCount(info->size, kDefaultBlockSize), 0xF0000000u / 16384);

    // A file of size 0 is refused although the frame itself has the right form.
    Frame empty = BuildFileInfo(0, {});
    EXPECT_FALSE(ReadFileInfo(empty.data(), empty.size()));
    Frame otherSub = BuildFileInfo(5, {});
    // Byte 10 holds the sub-command. File info is sent with 4, and the same type with 3 must not
    // be taken for it.
    StoreLe16(otherSub.data() + 10, 3);
    EXPECT_FALSE(ReadFileInfo(otherSub.data(), otherSub.size()));
}

TEST(DvrProtocolTest, DataBlockPayloadMustFitItsFrame) {
    const std::vector<uint8_t> payload(100, 0xAB);
    Frame block = BuildDataBlock(7, payload);
    const auto read = ReadDataBlock(block.data(), block.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->blockNumber, 7u);
    EXPECT_EQ(read->payloadLength, 100);
    // The payload is a pointer into the frame, not a copy, so the frame must outlive the block
    // that was read from it and must not be resized meanwhile.
    EXPECT_EQ(read->payload, block.data() + 16);

    StoreLe16(block.data() + 10, 101);  // claims one byte more than the frame holds
    // 16 + 101 = 117 bytes would be needed and the frame has 116, so the whole block is refused
    // rather than shortened.
    EXPECT_FALSE(ReadDataBlock(block.data(), block.size()));
}

TEST(DvrProtocolTest, ThreePartDayListCompletesOnceWithAllEntries) {
    std::vector<DayRecord> list = {DayRecord{1, {}}};  // left over from an earlier list
    ListAssembly assembly;
    const std::vector<std::vector<DayEntry>> parts = {
        {Day(1, {1}), Day(2, {2})}, {Day(3, {4})}, {Day(4, {8}), Day(5, {16})}};
    int completions = 0;
    for (uint8_t i = 0; i < 3; ++i) {
        const Frame f = BuildDayListPart(DayListLayout::Dvr, DVR_DAY_LIST, i, 2, parts[i]);
        const auto part = ReadDayListPart(f.data(), f.size(), DayListLayout::Dvr);
        ASSERT_TRUE(part);
        std::vector<DayRecord> records;
        for (const DayEntry& e : part->entries) records.push_back(ToDayRecord(e));
        if (assembly.Add(list, part->partIndex, part->lastPart, records) ==
            ListPartResult::Complete)
            ++completions;
        EXPECT_EQ(completions, i == 2 ? 1 : 0);
    }
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[2].masks[0], 4u);
    std::tm tm{};
    const std::time_t day = list[4].day;
    localtime_r(&day, &tm);
    EXPECT_EQ(tm.tm_mday, 5);
    EXPECT_EQ(tm.tm_hour, 5);  // days are taken at 05:00 local time
}

TEST(DvrProtocolTest, EmptyLastFilePartCompletesTheList) {
    std::vector<FileRecord> list;
    const std::vector<FileEntry> first = {{DvrTime{10, 0, 0}, 60},
                                          {DvrTime{11, 30, 5}, 4000000000u}};
    const Frame a = BuildFileListPart(0, 1, DvrDate{56, 2, 28}, first);
    const Frame b = BuildFileListPart(1, 1, DvrDate{56, 2, 28}, {});
    auto pa = ReadFileListPart(a.data(), a.size());
    auto pb = ReadFileListPart(b.data(), b.size());
    ASSERT_TRUE(pa && pb);
    ListAssembly assembly;
    EXPECT_EQ(assembly.Add(list, pa->partIndex, pa->lastPart, ToFileRecords(*pa)),
              ListPartResult::InProgress);
    EXPECT_EQ(assembly.Add(list, pb->partIndex, pb->lastPart, ToFileRecords(*pb)),
              ListPartResult::Complete);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].duration, 4000000000u);
    EXPECT_EQ(list[1].start - list[0].start, 5405);

    // A part for an invalid day contributes nothing.
    const Frame bad = BuildFileListPart(0, 0, DvrDate{56, 0, 1}, first);
    EXPECT_TRUE(ReadFileListPart(bad.data(), bad.size())->entries.empty());
}

TEST(DvrProtocolTest, BlockArithmetic) {
    struct Case {
        uint64_t size;
        uint32_t block;
        uint32_t length;
    };
    // A 40000-byte file: 16384, 16384, 7232; exact multiples end with a whole block.
    for (const Case& c : {Case{40000, 1, 16384}, Case{40000, 2, 16384}, Case{40000, 3, 7232},
                          Case{40000, 4, 0}, Case{40000, 0, 0}, Case{32768, 2, 16384},
                          Case{1, 1, 1}, Case{0xFFFFFFFFull, 262144, 16383}}) {
        EXPECT_EQ(BlockPayloadLength(c.size, kDefaultBlockSize, c.block), c.length)
            << c.size << " block " << c.block;
    }
    EXPECT_EQ(BlockCount(40000, kDefaultBlockSize), 3u);
    EXPECT_EQ(BlockCount(0, kDefaultBlockSize), 0u);
    EXPECT_EQ(BlockOffset(3, kDefaultBlockSize), 32768u);
    EXPECT_EQ(BlockOffset(262144, kDefaultBlockSize), 0xFFFFC000ull);
}

TEST(DvrProtocolTest, HeaderSearchSkipsGarbageAndBadLengths) {
    // The lone 'P' looks like the beginning of a magic and must not stop the search.
    Frame stream = {1, 2, 'P', 4, 5};
    // Each of these has a correct magic, so the length alone must rule it out: 0 and 11 are
    // shorter than a header, 5000 and 6000 reach or pass the limit given to the search.
    for (const uint32_t badLength : {0u, 11u, 5000u, 6000u}) {
        Frame bad = BuildKeepAlive();
        StoreLe32(bad.data() + 4, badLength);
        stream.insert(stream.end(), bad.begin(), bad.end());
    }
    // 5 stray bytes and four refused headers of 12 put the good one at 53.
    const size_t good = stream.size();
    const Frame keepAlive = BuildKeepAlive();
    stream.insert(stream.end(), keepAlive.begin(), keepAlive.end());
    EXPECT_EQ(FindHeader(stream.data(), stream.size(), 5000), good);
    // The limit is exclusive: a frame of length 12 passes under a limit of 13 but not under 12.
    EXPECT_TRUE(IsHeaderCandidate(stream.data() + good, 13));
    EXPECT_FALSE(IsHeaderCandidate(stream.data() + good, 12));
    // Without a header the last 11 bytes are kept for the next read.
    EXPECT_EQ(FindHeader(stream.data(), good, 5000), good - 11);
    // With fewer than 11 bytes in hand everything is kept; 5 - 11 would wrap around in an unsigned
    // offset.
    EXPECT_EQ(FindHeader(stream.data(), 5, 5000), 0u);
}

}  // namespace
}  // namespace zelvo::dvr
