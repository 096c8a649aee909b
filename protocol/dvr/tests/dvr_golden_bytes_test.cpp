// Every frame of the DVR protocol against bytes written out by hand from its layout, in
// both directions: the builder must produce exactly these bytes and the reader must
// take exactly these fields from them. An encoder and a decoder that are wrong the same
// way pass a round trip; they do not pass this.

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "dvr_protocol.h"

namespace zelvo::dvr {
namespace {

using Bytes = std::vector<uint8_t>;

// A frame of `size` zero bytes with the given runs of bytes at their offsets: the long
// list frames are mostly zeros, and the offsets are the layout's own.
Bytes Golden(size_t size, std::initializer_list<std::pair<size_t, Bytes>> runs) {
    // Everything not named in a run stays zero, so a table lists only the bytes that carry
    // something.
    Bytes bytes(size, 0);
    for (const auto& [offset, run] : runs) {
        // The checked at() throws when a run passes the end of the frame, so a mistyped offset in
        // a table fails the test instead of writing outside the buffer.
        for (size_t i = 0; i < run.size(); ++i) bytes.at(offset + i) = run[i];
    }
    return bytes;
}

// The magic "PJSP" as it travels.
const Bytes kMagic = {0x50, 0x4A, 0x53, 0x50};

// Joins the parts in order and adds nothing of its own. The length field inside a golden frame is
// therefore typed by hand, and the parts must add up to it.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// The common header is 12 bytes: the magic, a little-endian 32-bit length that counts the header
// too, a 16-bit type at byte 8 and two more bytes at 10. In requests those two are a 16-bit
// sub-command, so a day list request has type 23 and sub 0, while a stop has type 25 and sub 2.
TEST(DvrGoldenBytes, HeaderOnlyRequests) {
    struct Case {
        const char* name;
        Frame built;
        Bytes golden;
    };
    const Case cases[] = {
        {"keep-alive", BuildKeepAlive(), Cat({kMagic, {12, 0, 0, 0, 4, 0, 0, 0}})},
        {"day list request", BuildDayListRequest(), Cat({kMagic, {12, 0, 0, 0, 23, 0, 0, 0}})},
        {"transfer stop", BuildTransferStop(), Cat({kMagic, {12, 0, 0, 0, 25, 0, 2, 0}})},
    };
    for (const Case& c : cases) EXPECT_EQ(c.built, c.golden) << c.name;

    // The readers pick golden frames by position, 1 for the day list and 2 for the stop, so
    // reordering the table above would feed them the wrong frame.
    const auto day = ReadSearch(cases[1].golden.data(), cases[1].golden.size());
    // An ASSERT leaves the test here when nothing was read; an EXPECT would go on and dereference
    // an empty result.
    ASSERT_TRUE(day);
    EXPECT_EQ(day->sub, kSearchSubDayList);
    const auto stop = ReadTransfer(cases[2].golden.data(), cases[2].golden.size());
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->sub, kTransferSubStop);
}

TEST(DvrGoldenBytes, Login) {
    // The user field takes 11 bytes and the password 13, both filled up with zeros: 12 + 11 + 13 =
    // 36.
    const Bytes golden = Cat({kMagic,
                              {36, 0, 0, 0, 1, 0, 0, 0},
                              {'o', 'p', 'e', 'r', 'a', 't', 'o', 'r', 0, 0, 0},
                              {'p', '4', 's', 's', 0, 0, 0, 0, 0, 0, 0, 0, 0}});
    // Checks the hand-written table itself, since a miscounted zero would otherwise look like a
    // fault of the builder.
    ASSERT_EQ(golden.size(), 36u);
    EXPECT_EQ(BuildLogin("operator", "p4ss"), golden);
    const auto read = ReadLogin(golden.data(), golden.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->user, "operator");
    EXPECT_EQ(read->password, "p4ss");
}

TEST(DvrGoldenBytes, FileListRequest) {
    // Mode Audio (bit 8), channel 12, 2026-11-30 (year byte 56).
    const Bytes golden =
        Cat({kMagic, {20, 0, 0, 0, 23, 0, 1, 0}, {0x08, 12, 56, 11, 30}, {0, 0, 0}});
    // The builder is given a mode number and sends it as a bit: mode 3 travels as 1 << 3 = 0x08.
    // The year byte counts from 1970, so 56 is 2026.
    EXPECT_EQ(BuildFileListRequest(kModeAudio, 12, DvrDate{56, 11, 30}), golden);
    const auto read = ReadSearch(golden.data(), golden.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sub, kSearchSubFileList);
    // The reader hands back the bit as it was sent, not the mode number.
    EXPECT_EQ(read->modeBit, 0x08);
    EXPECT_EQ(read->channel, 12);
    // The extra parentheses are needed because the preprocessor would split the braces at their
    // commas and see too many macro arguments.
    EXPECT_EQ(read->day, (DvrDate{56, 11, 30}));
}

TEST(DvrGoldenBytes, TransferStart) {
    // 12 header bytes and 16 of body make 28. The index 298 is 0x012A, low byte first as 2A 01.
    // The block size is no argument of the builder, yet it is on the wire, as 0x4000.
    const Bytes golden = Cat({kMagic,
                              {28, 0, 0, 0, 25, 0, 4, 0},
                              {2, 0, 0, 0},
                              {0x2A, 0x01, 0x00, 0x00},  // file index 298
                              {0, 0, 0, 0},
                              {0x00, 0x40},  // block size 16384
                              {0, 0}});
    EXPECT_EQ(BuildTransferStart(298), golden);
    const auto read = ReadTransfer(golden.data(), golden.size());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->sub, kTransferSubStart);
    EXPECT_EQ(read->fileIndex, 298u);
    EXPECT_EQ(read->blockSize, 16384);
}

TEST(DvrGoldenBytes, BlockRequest) {
    // 70000 is 0x00011170, sent as 70 11 01 00. It does not fit 16 bits, so a block number cut to
    // two bytes would show here as 4464.
    const Bytes golden = Cat({kMagic, {16, 0, 0, 0, 26, 0, 1, 0}, {0x70, 0x11, 0x01, 0x00}});
    EXPECT_EQ(BuildBlockRequest(70000), golden);
    EXPECT_EQ(ReadBlockRequest(golden.data(), golden.size()), 70000u);
}

// The reply's type tells the two families apart, 105 for DVR and 2 for VADA. Within VADA the
// version decides the width of the masks: 0x03010001 is wide, 0x03010000 still narrow. The channel
// count sits at byte 14 and the version at 16, low byte first, so 0x03010001 appears as 01 00 01
// 03.
TEST(DvrGoldenBytes, LoginReplies) {
    struct Case {
        uint16_t type;
        Bytes golden;
        uint16_t channels;
        uint32_t version;
        DayListLayout layout;
    };
    const Case cases[] = {
        {DVR_LOGIN_REPLY_DVR,
         Cat({kMagic, {20, 0, 0, 0, 105, 0, 0, 0}, {0, 0}, {16, 0}, {0x00, 0x00, 0x02, 0x02}}), 16,
         0x02020000, DayListLayout::Dvr},
        {DVR_LOGIN_REPLY_VADA,
         Cat({kMagic, {20, 0, 0, 0, 2, 0, 0, 0}, {0, 0}, {32, 0}, {0x01, 0x00, 0x01, 0x03}}), 32,
         0x03010001, DayListLayout::VadaWide},
        {DVR_LOGIN_REPLY_VADA,
         Cat({kMagic, {20, 0, 0, 0, 2, 0, 0, 0}, {0, 0}, {4, 0}, {0x00, 0x00, 0x01, 0x03}}), 4,
         0x03010000, DayListLayout::VadaNarrow},
    };
    // The version serves as the label of a failure and is printed in decimal, 0x03010001 as
    // 50397185.
    for (const Case& c : cases) {
        EXPECT_EQ(BuildLoginReply(c.type, c.channels, c.version), c.golden) << c.version;
        const auto read = ReadLoginReply(c.golden.data(), c.golden.size());
        ASSERT_TRUE(read) << c.version;
        EXPECT_EQ(read->type, c.type);
        EXPECT_EQ(read->channelCount, c.channels);
        EXPECT_EQ(read->version, c.version);
        EXPECT_EQ(read->layout, c.layout) << c.version;
    }
}

// One part of a day list in each layout, two entries: 2026-01-05 and 2026-02-28.
struct DayListGolden {
    // Becomes the suffix of the generated test's name, so it must differ between the cases.
    const char* name;
    DayListLayout layout;
    // Kept apart from the layout because both VADA layouts can travel as either day list type, and
    // the type decides whether mode-3 masks count.
    uint16_t type;
    Bytes golden;
    // Used as the builder's input and as the reader's expected output, so a mask may be set only
    // where the layout has a place for it.
    std::vector<DayEntry> entries;
};

class DvrGoldenDayList : public ::testing::TestWithParam<DayListGolden> {};

// The frame does not name its own layout; the reader has to be told, as a client learns it from
// the login reply. Bytes 10 and 11 are the part index and the last part here, not a sub-command.
TEST_P(DvrGoldenDayList, BuiltAndReadAtTheLayoutsOffsets) {
    const DayListGolden& c = GetParam();
    EXPECT_EQ(BuildDayListPart(c.layout, c.type, 1, 2, c.entries), c.golden);
    const auto part = ReadDayListPart(c.golden.data(), c.golden.size(), c.layout);
    ASSERT_TRUE(part);
    EXPECT_EQ(part->partIndex, 1);
    EXPECT_EQ(part->lastPart, 2);
    EXPECT_EQ(part->entries, c.entries);
}

// The three layouts share their beginning: count at 12, dates of 3 bytes from 14, masks from 44,
// which leaves room for ten dates. Ten entries also explain the lengths: 44 + 10 * 12 = 164 for
// DVR, 164 + 10 * 4 = 204 for wide, and 44 + 10 * 6 + 10 * 2 = 124 for narrow. The second entry
// proves the stride: its last DVR mask lies at 44 + 12 + 5 * 2 = 66.
INSTANTIATE_TEST_SUITE_P(
    Layouts, DvrGoldenDayList,
    ::testing::Values(
        // Six 16-bit masks per entry at 44 + 12i.
        DayListGolden{
            "dvr",
            DayListLayout::Dvr,
            DVR_DAY_LIST,
            Golden(164,
                   {{0, Cat({kMagic, {164, 0, 0, 0, 22, 0, 1, 2}})},
                    {12, {2, 0}},
                    {14, {56, 1, 5, 56, 2, 28}},
                    {44, {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01}},
                    {66, {0xFF, 0xFF}}}),
            {DayEntry{{56, 1, 5}, {0x0001, 0x0002, 0, 0x8000, 0, 0x0100}},
             DayEntry{{56, 2, 28}, {0, 0, 0, 0, 0, 0xFFFF}}}},
        // Three 32-bit masks at 44 + 12i, the mode-3 mask at 164 + 4i (day list EX).
        DayListGolden{"vada wide",
                      DayListLayout::VadaWide,
                      DVR_DAY_LIST_EX,
                      Golden(204, {{0, Cat({kMagic, {204, 0, 0, 0, 56, 0, 1, 2}})},
                                   {12, {2, 0}},
                                   {14, {56, 1, 5, 56, 2, 28}},
                                   {44, {0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x80}},
                                   {64, {0x00, 0x00, 0x00, 0x01}},
                                   {164, {0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00}}}),
                      {DayEntry{{56, 1, 5}, {0x00010001, 0x80000000, 0, 4, 0, 0}},
                       DayEntry{{56, 2, 28}, {0, 0, 0x01000000, 0x00020000, 0, 0}}}},
        // Three 16-bit masks at 44 + 6i, the mode-3 mask at 104 + 2i (day list EX).
        DayListGolden{"vada narrow",
                      DayListLayout::VadaNarrow,
                      DVR_DAY_LIST_EX,
                      Golden(124, {{0, Cat({kMagic, {124, 0, 0, 0, 56, 0, 1, 2}})},
                                   {12, {2, 0}},
                                   {14, {56, 1, 5, 56, 2, 28}},
                                   {44, {0x03, 0x00, 0x00, 0x00, 0x00, 0x04}},
                                   {50, {0x00, 0x00, 0x10, 0x00}},
                                   {104, {0x08, 0x00, 0x01, 0x80}}}),
                      {DayEntry{{56, 1, 5}, {0x0003, 0, 0x0400, 0x0008, 0, 0}},
                       DayEntry{{56, 2, 28}, {0, 0x0010, 0, 0x8001, 0, 0}}}}),
    [](const auto& info) {
        std::string name = info.param.name;
        // GoogleTest takes only letters, digits and underscores in these names, so "vada wide" has
        // to become "vada_wide".
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

TEST(DvrGoldenBytes, VadaDayListWithoutExCarriesNoMode3) {
    // The same narrow frame as type 22: the bytes at 104 are not a mask there.
    const Bytes golden = Golden(124, {{0, Cat({kMagic, {124, 0, 0, 0, 22, 0, 0, 0}})},
                                      {12, {1, 0}},
                                      {14, {56, 1, 5}},
                                      {44, {0x03, 0x00}},
                                      {104, {0x08, 0x00}}});
    const auto part = ReadDayListPart(golden.data(), golden.size(), DayListLayout::VadaNarrow);
    ASSERT_TRUE(part);
    ASSERT_EQ(part->entries.size(), 1u);
    // The 8 at byte 104 must not reach masks[3], although the entry itself is accepted for its
    // mode-0 mask.
    EXPECT_EQ(part->entries[0].masks, (std::array<uint32_t, 6>{3, 0, 0, 0, 0, 0}));

    // Reading and building need different frames here. The reader must ignore an 8 that is
    // present, while the builder, given a mode-3 mask of 8, must leave the place zero.
    Bytes written = golden;
    written[104] = 0;  // a builder writes nothing there
    const DayEntry entry{{56, 1, 5}, {3, 0, 0, 8, 0, 0}};
    EXPECT_EQ(BuildDayListPart(DayListLayout::VadaNarrow, DVR_DAY_LIST, 0, 0, {&entry, 1}),
              written);
}

// The frame has a fixed size for thirty files whatever the count says: times of 3 bytes from 78
// and durations of 4 bytes from 168, so 78 + 30 * 3 = 168 and 168 + 30 * 4 = 288, which is 0x0120.
// The bytes between the date and the times stay zero.
TEST(DvrGoldenBytes, FileList) {
    // Part 0 of 0, 2026-01-05, files at 09:00:00 (3600 s) and 23:30:45 (123456 s).
    const Bytes golden = Golden(288, {{0, Cat({kMagic, {0x20, 0x01, 0, 0, 24, 0, 0, 0}})},
                                      {12, {2, 0}},
                                      {14, {56, 1, 5}},
                                      {78, {9, 0, 0, 23, 30, 45}},
                                      {168, {0x10, 0x0E, 0x00, 0x00, 0x40, 0xE2, 0x01, 0x00}}});
    const std::vector<FileEntry> entries = {{{9, 0, 0}, 3600}, {{23, 30, 45}, 123456}};
    EXPECT_EQ(BuildFileListPart(0, 0, DvrDate{56, 1, 5}, entries), golden);
    const auto part = ReadFileListPart(golden.data(), golden.size());
    ASSERT_TRUE(part);
    EXPECT_EQ(part->partIndex, 0);
    EXPECT_EQ(part->lastPart, 0);
    EXPECT_EQ(part->day, (DvrDate{56, 1, 5}));
    EXPECT_EQ(part->entries, entries);
}

// A size of 0xC0000000 would turn negative in a signed 32-bit field, so it also checks that the
// value stays unsigned.
TEST(DvrGoldenBytes, FileInfo) {
    // 3 GiB from 12:34:56; the client reads 19 bytes, a builder sends one more.
    const Bytes golden =
        Cat({kMagic, {20, 0, 0, 0, 27, 0, 4, 0}, {0x00, 0x00, 0x00, 0xC0}, {12, 34, 56}, {0}});
    EXPECT_EQ(BuildFileInfo(0xC0000000u, DvrTime{12, 34, 56}), golden);
    Bytes shortest(golden.begin(), golden.begin() + 19);
    // The length field has to shrink with the buffer; left at 20 it would claim a byte that the
    // 19-byte frame does not have.
    shortest[4] = 19;
    // The cast gives both pointers the same type, without which the braced list has no single
    // element type to loop over.
    for (const Bytes* frame : {&golden, static_cast<const Bytes*>(&shortest)}) {
        const auto info = ReadFileInfo(frame->data(), frame->size());
        ASSERT_TRUE(info) << frame->size();
        EXPECT_EQ(info->size, 0xC0000000u);
        EXPECT_EQ(info->start, (DvrTime{12, 34, 56}));
    }
}

// In a data block the two bytes at 10 hold the payload length instead of a sub-command, and the
// block number follows at 12: 10001 is 0x2711, sent as 11 27. The payload starts at 16, so the
// frame length is 16 + 3 = 19.
TEST(DvrGoldenBytes, DataBlock) {
    const Bytes golden =
        Cat({kMagic, {19, 0, 0, 0, 28, 0, 3, 0}, {0x11, 0x27, 0, 0}, {'a', 'b', 'c'}});
    const Bytes payload = {'a', 'b', 'c'};
    EXPECT_EQ(BuildDataBlock(10001, payload), golden);
    // The header built alone already states the length of the whole frame, 19, so it must be told
    // the payload length even though it holds none of the payload.
    const auto header = BuildDataBlockHeader(10001, 3);
    EXPECT_EQ(Bytes(header.begin(), header.end()), Bytes(golden.begin(), golden.begin() + 16));
    const auto block = ReadDataBlock(golden.data(), golden.size());
    ASSERT_TRUE(block);
    EXPECT_EQ(block->blockNumber, 10001u);
    EXPECT_EQ(block->payloadLength, 3);
    EXPECT_EQ(Bytes(block->payload, block->payload + 3), payload);
}

}  // namespace
}  // namespace zelvo::dvr
