// The clock message and its time stamps against bytes written out by hand from the
// layout: the request the client sends, the answer the server returns, both read back.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "clock_packet.h"
#include "file_time.h"

namespace zelvo::clock {
namespace {

using Bytes = std::vector<uint8_t>;

// 2026-01-05 08:30:00 UTC as a stamp (100-ns units since 1601): 0x01DC7E1D7B2D7400.
constexpr uint64_t kT1 = 0x01DC7E1D7B2D7400;
constexpr uint64_t kT2 = 0x01DC7E1D7B404A87;  // 123.4567 ms later
constexpr uint64_t kT3 = 0x01DC7E1D7B441B17;  // 25 ms after T2

const Bytes kRequest = {
    'Q',  'U',  'T',  'S',  0,    0,    0,    0,     // start marker, padding
    0x00, 0x74, 0x2D, 0x7B, 0x1D, 0x7E, 0xDC, 0x01,  // T1
    0,    0,    0,    0,    0,    0,    0,    0,     // T4
    0,    0,    0,    0,    0,    0,    0,    0,     // T2
    0,    0,    0,    0,    0,    0,    0,    0,     // T3
    'Q',  'U',  'T',  'E',  0,    0,    0,    0,     // end marker, padding
};

const Bytes kAnswer = {
    'Q',  'U',  'T',  'S',  0,    0,    0,    0,     //
    0x00, 0x74, 0x2D, 0x7B, 0x1D, 0x7E, 0xDC, 0x01,  // T1, unchanged
    0,    0,    0,    0,    0,    0,    0,    0,     // T4, the client's to fill
    0x87, 0x4A, 0x40, 0x7B, 0x1D, 0x7E, 0xDC, 0x01,  // T2
    0x17, 0x1B, 0x44, 0x7B, 0x1D, 0x7E, 0xDC, 0x01,  // T3
    'Q',  'U',  'T',  'E',  0,    0,    0,    0,     //
};

TEST(ClockGoldenBytes, RequestIsWrittenAndReadAtItsOffsets) {
    const ClockBytes built = BuildClockRequest(kT1);
    EXPECT_EQ(Bytes(built.begin(), built.end()), kRequest);
    CLOCK_PACKET fields{};
    ASSERT_EQ(ReadClockPacket(kRequest.data(), kRequest.size(), &fields), PacketError::None);
    EXPECT_EQ(fields.t1, kT1);
    EXPECT_EQ(fields.t4, 0u);
    EXPECT_EQ(fields.t2, 0u);
    EXPECT_EQ(fields.t3, 0u);
}

TEST(ClockGoldenBytes, AnswerIsTheRequestWithTheServerStamps) {
    ClockBytes packet = BuildClockRequest(kT1);
    StampServerTimes(&packet, kT2, kT3);
    EXPECT_EQ(Bytes(packet.begin(), packet.end()), kAnswer);
    CLOCK_PACKET fields{};
    ASSERT_EQ(ReadClockPacket(kAnswer.data(), kAnswer.size(), &fields), PacketError::None);
    EXPECT_EQ(fields.t1, kT1);
    EXPECT_EQ(fields.t2, kT2);
    EXPECT_EQ(fields.t3, kT3);
}

TEST(ClockGoldenBytes, StampsCountFrom1601) {
    // 1767601800 s after 1970 and 700 ns.
    EXPECT_EQ(FileTimeFromTimespec(timespec{1767601800, 700}), static_cast<int64_t>(kT1) + 7);
    timespec back{};
    ASSERT_TRUE(TimespecFromFileTime(static_cast<int64_t>(kT1) + 7, &back));
    EXPECT_EQ(back.tv_sec, 1767601800);
    EXPECT_EQ(back.tv_nsec, 700);
    EXPECT_EQ(FileTimeFromTimespec(timespec{0, 0}), kFileTimeUnixEpoch);
}

}  // namespace
}  // namespace zelvo::clock
