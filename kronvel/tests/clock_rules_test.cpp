// The clock message, the offset and range rule, the stamp conversions and the clock
// that end-to-end runs keep in a file.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <vector>

#include "clock.h"
#include "clock_offset.h"
#include "clock_packet.h"
#include "file_time.h"
#include "sync_rules.h"
#include "zelvo/test/sandbox.h"

namespace zelvo::kronvel {
namespace {

// The rules are checked against messages and stamps of the clock protocol.
using namespace zelvo::clock;

// Stamps count units of 100 ns, so one second is 10,000,000 of them.
constexpr int64_t kSecond = kFileTimePerSecond;
// 2026-12-18 12:00 UTC as a stamp.
constexpr int64_t kNoon = kFileTimeUnixEpoch + 1797595200LL * kSecond;

// Builds a server's answer from the request for T1 with T2 and T3 stamped into it. T4, the time of
// arrival, is not set here; the tests hand it to the rule separately.
ClockBytes Answer(uint64_t t1, uint64_t t2, uint64_t t3) {
    ClockBytes bytes = BuildClockRequest(t1);
    StampServerTimes(&bytes, t2, t3);
    return bytes;
}

// The default bounds equal the default range of the settings. `expectedT1` stands for the request
// being waited for and may differ from the T1 inside the message, which is how a foreign answer is
// simulated.
AnswerDecision Judge(const ClockBytes& bytes, uint64_t expectedT1, int64_t t4, int32_t min = 3,
                     int32_t max = 3600) {
    return EvaluateAnswer(bytes.data(), bytes.size(), expectedT1, t4, min, max);
}

TEST(ClockPacket, RequestHasMarkersT1AndZeros) {
    // Every byte of this stamp is different, so a wrong byte order would show: the lowest byte,
    // 08, must come first at offset 8.
    const ClockBytes bytes = BuildClockRequest(0x0102030405060708ull);
    // Whatever is not filled in below stays zero, so comparing whole messages also checks that the
    // padding and the stamps T2 to T4 are zero in a request.
    ClockBytes expected{};
    std::memcpy(expected.data(), "QUTS", 4);
    const uint8_t t1[8] = {8, 7, 6, 5, 4, 3, 2, 1};
    std::memcpy(expected.data() + 8, t1, 8);
    std::memcpy(expected.data() + 40, "QUTE", 4);
    EXPECT_EQ(bytes, expected);

    CLOCK_PACKET fields{};
    // Three different values reveal stamps that are swapped on writing or reading.
    ClockBytes answer = Answer(11, 22, 33);
    ASSERT_EQ(ReadClockPacket(answer.data(), answer.size(), &fields), PacketError::None);
    EXPECT_EQ(fields.t1, 11u);
    EXPECT_EQ(fields.t2, 22u);
    EXPECT_EQ(fields.t3, 33u);
    EXPECT_EQ(fields.t4, 0u);
}

TEST(ClockPacket, MarkersAndLengthDecideWhetherAnAnswerIsRead) {
    const struct {
        const char* name;
        size_t at;  // byte to change, or SIZE_MAX for none
        size_t length;
        PacketError expected;
    } cases[] = {
        {"whole answer", SIZE_MAX, 48, PacketError::None},
        {"extra bytes after 48 are ignored", SIZE_MAX, 60, PacketError::None},
        {"padding is not examined", 4, 48, PacketError::None},
        {"second padding is not examined", 47, 48, PacketError::None},
        {"start marker differs", 0, 48, PacketError::BadMarkers},
        {"start marker last byte", 3, 48, PacketError::BadMarkers},
        {"end marker differs", 40, 48, PacketError::BadMarkers},
        {"end marker last byte", 43, 48, PacketError::BadMarkers},
        {"one byte short", SIZE_MAX, 47, PacketError::TooShort},
        {"empty", SIZE_MAX, 0, PacketError::TooShort},
    };
    for (const auto& c : cases) {
        // The message sits at the end of its buffer, so a read past `length` would
        // leave it (AddressSanitizer catches that).
        std::vector<uint8_t> buffer(c.length);
        const ClockBytes answer = Answer(1, 2, 3);
        // At most 48 bytes are copied: the 60-byte case keeps 12 trailing zeros, and the 47-byte
        // case loses the last byte of the message.
        std::copy_n(answer.begin(), std::min<size_t>(c.length, 48), buffer.begin());
        // Flipping 0x20 turns a marker letter into its lower-case form, 'Q' into 'q', so the
        // markers must match in case too; a zero padding byte becomes 0x20.
        if (c.at != SIZE_MAX) buffer[c.at] ^= 0x20;
        CLOCK_PACKET fields{};
        EXPECT_EQ(ReadClockPacket(buffer.data(), buffer.size(), &fields), c.expected) << c.name;
    }
    CLOCK_PACKET fields{};
    // A null pointer must be reported as too short even though the length given with it would be
    // enough.
    EXPECT_EQ(ReadClockPacket(nullptr, 48, &fields), PacketError::TooShort);
}

// A correction is applied only when its whole seconds, taken without sign, lie strictly between
// MIN and MAX. 3.9 s counts as 3 and is not above 3; 3599.99 s counts as 3599 and is still below
// 3600; -3600.5 s counts as 3600 and is refused.
TEST(CorrectionRule, RangeIsStrictAndSecondsTruncateTowardZero) {
    const struct {
        double offsetSeconds;
        bool applied;
    } cases[] = {
        {3.9, false},    {-3.9, false}, {4.0, true},      {-10.0, true},   {3600.0, false},
        {3599.99, true}, {0.0, false},  {-3600.5, false}, {-3599.9, true}, {3.0, false},
    };
    for (const auto& c : cases) {
        const auto offset = static_cast<int64_t>(c.offsetSeconds * kSecond);
        const ClockBytes answer = Answer(kNoon, kNoon + offset, kNoon + offset);
        const AnswerDecision d = Judge(answer, kNoon, kNoon);
        EXPECT_EQ(d.verdict == AnswerVerdict::Apply, c.applied) << c.offsetSeconds;
        // The offset is reported for refused corrections as well, while the new time is checked
        // only for applied ones.
        EXPECT_EQ(d.offset, offset) << c.offsetSeconds;
        if (c.applied) {
            EXPECT_EQ(d.newTime, kNoon + offset) << c.offsetSeconds;
        }
    }
}

TEST(CorrectionRule, OffsetUsesAllFourStampsAndTruncates) {
    // Half the round trip is taken off: ((T2 - T1) + (T3 - T4)) / 2.
    EXPECT_EQ(ClockOffset(1000, 1003, 1004, 1010), -1);  // -3 / 2 toward zero
    // T2 - T1 is 8 and T3 - T4 is 4, so the offset is 12 / 2 = 6.
    EXPECT_EQ(ClockOffset(1000, 1008, 1009, 1005), 6);
    // One unit short of four seconds still counts as three, on either side of zero; rounding down
    // would give -4 for the negative one.
    EXPECT_EQ(CorrectionSeconds(-39'999'999), -3);
    EXPECT_EQ(CorrectionSeconds(39'999'999), 3);
    // A server 10 s ahead, 0.5 ms away each way, 1 ms spent serving: the delays cancel.
    const int64_t t1 = kNoon, t2 = kNoon + 10 * kSecond + 5'000, t3 = t2 + 10'000,
                  t4 = kNoon + 20'000;
    // T2 - T1 is 10 s + 0.5 ms and T3 - T4 is 10 s - 0.5 ms, so half their sum is exactly 10 s.
    EXPECT_EQ(ClockOffset(t1, t2, t3, t4), 10 * kSecond);
    // An answer delayed 1 ms more on the way back shifts the result by half of it.
    EXPECT_EQ(ClockOffset(t1, t2, t3, t4 + 10'000), 10 * kSecond - 5'000);
}

// The first four rows each push a different step of the arithmetic out of the 64-bit range. The
// last stays within it, but its offset of -kNoon / 2 added to a T4 of 0 gives a negative stamp.
TEST(CorrectionRule, StampsThatOverflowAreRefused) {
    const struct {
        const char* name;
        uint64_t t1, t2, t3;
        int64_t t4;
    } cases[] = {
        {"T2 - T1 overflows", static_cast<uint64_t>(INT64_MIN), static_cast<uint64_t>(INT64_MAX), 0,
         0},
        {"T3 - T4 overflows", 0, 0, static_cast<uint64_t>(INT64_MAX), INT64_MIN},
        {"the sum overflows", 0, static_cast<uint64_t>(INT64_MAX), static_cast<uint64_t>(INT64_MAX),
         0},
        {"T4 + offset overflows", 0, static_cast<uint64_t>(INT64_MAX),
         static_cast<uint64_t>(INT64_MAX) - 10, INT64_MAX - 10},
        {"new time before 1601", static_cast<uint64_t>(kNoon), 0, 0, 0},
    };
    for (const auto& c : cases) {
        ClockBytes answer = Answer(c.t1, c.t2, c.t3);
        // Even this widest range does not admit the fourth row: its offset, INT64_MAX / 2, is
        // about 461 billion seconds, far above INT32_MAX. Overflow must therefore be the verdict
        // in preference to OutOfRange.
        const AnswerDecision d =
            EvaluateAnswer(answer.data(), answer.size(), c.t1, c.t4, INT32_MIN, INT32_MAX);
        EXPECT_EQ(d.verdict, AnswerVerdict::Overflow) << c.name;
    }
}

TEST(CorrectionRule, CorrectionsOfManyYearsAreNeverTakenForSmallOnes) {
    // (2^32 + 5) s: its low 32 bits alone would read as 5 s, inside the range.
    const int64_t offset = ((int64_t{1} << 32) + 5) * kSecond;
    const ClockBytes answer = Answer(kNoon, kNoon + offset, kNoon + offset);
    EXPECT_EQ(Judge(answer, kNoon, kNoon).verdict, AnswerVerdict::OutOfRange);
    // INT64_MIN / kSecond is about -922 billion seconds; its size must be compared in 64 bits,
    // since narrowing it first could bring it into the range.
    EXPECT_FALSE(CorrectionInRange(INT64_MIN / kSecond, INT32_MIN, INT32_MAX));
}

TEST(CorrectionRule, OnlyTheAnswerToTheLastRequestIsUsed) {
    const ClockBytes answer = Answer(kNoon, kNoon + 10 * kSecond, kNoon + 10 * kSecond);
    EXPECT_EQ(Judge(answer, kNoon, kNoon).verdict, AnswerVerdict::Apply);
    // A difference of a single 100 ns unit already makes it another request.
    EXPECT_EQ(Judge(answer, kNoon + 1, kNoon).verdict, AnswerVerdict::WrongOrigin);
    // With no expected stamp at all, even a well-formed answer is refused.
    EXPECT_EQ(EvaluateAnswer(answer.data(), answer.size(), std::nullopt, kNoon, 3, 3600).verdict,
              AnswerVerdict::WrongOrigin);
    // Markers are judged before the origin.
    ClockBytes broken = answer;
    broken[41] = 'X';
    EXPECT_EQ(Judge(broken, kNoon, kNoon).verdict, AnswerVerdict::BadMarkers);
}

// The rows fix the order of the two comparisons: whole seconds at or below MIN give InStep, and
// only then do those at or above MAX give OutOfRange. That is why 100 s in 100..100 is InStep
// although it also reaches MAX, and why 300 s in 200..50 is OutOfRange.
TEST(CorrectionRule, VerdictByOffsetAndRange) {
    const struct {
        double seconds;
        int32_t rangeMin, rangeMax;
        AnswerVerdict verdict;
    } cases[] = {
        {0.000019, 3, 3600, AnswerVerdict::InStep},  // 19 us: a healthy clock
        {3.9, 3, 3600, AnswerVerdict::InStep},       // whole seconds: 3, not above MIN
        {-3.9, 3, 3600, AnswerVerdict::InStep},
        {4.0, 3, 3600, AnswerVerdict::Apply},
        {-10, 3, 3600, AnswerVerdict::Apply},
        {3599.9, 3, 3600, AnswerVerdict::Apply},
        {3600, 3, 3600, AnswerVerdict::OutOfRange},
        {-7200, 3, 3600, AnswerVerdict::OutOfRange},
        {0, 0, 10, AnswerVerdict::InStep},
        {1, 0, 10, AnswerVerdict::Apply},
        // An empty range (the settings refuse MIN > MAX) never applies anything.
        {100, 99, 101, AnswerVerdict::Apply},
        {100, 100, 100, AnswerVerdict::InStep},
        {300, 200, 50, AnswerVerdict::OutOfRange},
    };
    for (const auto& c : cases) {
        const auto offset = static_cast<int64_t>(c.seconds * kSecond);
        // T2 = T3 = T1 + offset with T4 = T1: the offset is exactly `offset`.
        const ClockBytes answer = Answer(kNoon, kNoon + offset, kNoon + offset);
        EXPECT_EQ(Judge(answer, kNoon, kNoon, c.rangeMin, c.rangeMax).verdict, c.verdict)
            << c.seconds << " s in " << c.rangeMin << ".." << c.rangeMax;
    }
}

TEST(SyncRules, RefusedRangesAndResultTexts) {
    EXPECT_FALSE(RangeRefusal(3, 3600));
    // Equal bounds are accepted; a refusal needs MIN strictly above MAX.
    EXPECT_FALSE(RangeRefusal(5, 5));
    EXPECT_EQ(RangeRefusal(5000, 3600), "Refused: MIN 5000 > MAX 3600");
    EXPECT_EQ(RangeRefusal(30, 20, "Kronvel.ini"), "Kronvel.ini refused: MIN 30 > MAX 20");
    EXPECT_STREQ(SyncResultText(SyncResult::InStep), "Clock already in step.");
    EXPECT_STREQ(SyncResultText(SyncResult::Success), "Synchronization success.");
    EXPECT_STREQ(SyncResultText(SyncResult::Failed), "Synchronization failed.");
}

// With a 1-hour period the seventh wait would be 2^6 = 64 minutes and is cut to 60. The repeated
// last entry of each row shows that the wait stays at the cap.
TEST(SyncRules, RetriesDoubleFromOneMinuteUpToThePeriod) {
    using std::chrono::minutes;
    const struct {
        int32_t hours;
        std::vector<int64_t> waitsInMinutes;
    } cases[] = {
        {24, {1, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 1440, 1440}},
        {1, {1, 2, 4, 8, 16, 32, 60, 60}},
    };
    for (const auto& c : cases) {
        RetrySchedule retries;
        std::vector<int64_t> waits;
        for (size_t i = 0; i < c.waitsInMinutes.size(); ++i) {
            const auto wait = retries.NextAfterFailure(c.hours);
            // A fatal check, because dereferencing an empty optional below would be undefined.
            ASSERT_TRUE(wait.has_value()) << c.hours;
            waits.push_back(std::chrono::duration_cast<minutes>(*wait).count());
        }
        EXPECT_EQ(waits, c.waitsInMinutes) << c.hours;
        // The series has reached its cap by now, so a wait of one minute afterwards can only come
        // from the reset.
        retries.Reset();
        EXPECT_EQ(retries.NextAfterFailure(c.hours), minutes(1));
    }
    // Without a schedule nothing is tried again, and nothing is counted.
    for (const int32_t hours : {0, -1, INT32_MIN}) {
        RetrySchedule none;
        EXPECT_FALSE(none.NextAfterFailure(hours).has_value()) << hours;
        EXPECT_EQ(none.Failures(), 0);
    }
    // Many failures never overflow the wait; a long period caps it.
    RetrySchedule many;
    // 200 failures go well past the limit of 40 doublings. The period of 100,000 hours is
    // 6,000,000 minutes, far less than 2^40, so the cap decides the result.
    for (int i = 0; i < 200; ++i) many.NextAfterFailure(100000);
    EXPECT_EQ(many.NextAfterFailure(100000), std::chrono::hours(100000));
}

TEST(FileTime, ConvertsAtFullResolution) {
    const struct {
        timespec ts;
        int64_t fileTime;
    } cases[] = {
        {{0, 0}, kFileTimeUnixEpoch},
        {{1797595200, 123456700}, kNoon + 1234567},
        {{-1, 999999900}, kFileTimeUnixEpoch - 1},
        {{-11644473600, 0}, 0},
    };
    // Each row is converted both ways; the nanoseconds are multiples of 100, so nothing is lost.
    // 123456700 ns are 1,234,567 units. Because tv_nsec counts upward from tv_sec, {-1, 999999900}
    // is 100 ns before 1970, one unit below the epoch stamp.
    for (const auto& c : cases) {
        EXPECT_EQ(FileTimeFromTimespec(c.ts), c.fileTime) << c.ts.tv_sec;
        timespec back{};
        ASSERT_TRUE(TimespecFromFileTime(c.fileTime, &back));
        EXPECT_EQ(back.tv_sec, c.ts.tv_sec);
        EXPECT_EQ(back.tv_nsec, c.ts.tv_nsec);
    }
    timespec ignored{};
    // Stamp 0 is the start of 1601, and a stamp below it is refused rather than converted.
    EXPECT_FALSE(TimespecFromFileTime(-1, &ignored));
    // The system clock reads as a stamp after 2020.
    EXPECT_GT(SystemFileTimeNow(), kFileTimeUnixEpoch + 1577836800LL * kSecond);
}

class FileShiftClockTest : public zelvo::test::SandboxedTest {};

// A missing file or text without a number gives a shift of 0, and digits beyond 64 bits give
// INT64_MAX. The shifted time must then saturate where adding the shift to the current time would
// overflow.
TEST_F(FileShiftClockTest, ShiftFromTheFileNeverOverflowsTheStamp) {
    const struct {
        const char* text;  // nullptr: no file
        int64_t expectedShift;
        bool saturates;
    } cases[] = {
        {nullptr, 0, false},
        {"100000000\n", 10 * kSecond, false},
        {"-25000000", -25 * kSecond / 10, false},
        {"not a number", 0, false},
        {"9223372036854775807", INT64_MAX, true},
        {"-9223372036854775808", INT64_MIN, false},  // far before 1601, yet no overflow
        {"99999999999999999999999", INT64_MAX, true},
    };
    for (const auto& c : cases) {
        const auto file = Sandbox() / "shift";
        // The previous row's file is removed so that a row sees only its own text, or no file.
        std::filesystem::remove(file);
        if (c.text) WriteFile("shift", c.text);
        FileShiftClock clock(file);
        EXPECT_EQ(clock.Shift(), c.expectedShift) << (c.text ? c.text : "(none)");
        // The system clock moves on during the call, so Now() can only be bracketed: it must lie
        // between the readings before and after it, each with the shift added.
        const int64_t before = SystemFileTimeNow();
        const int64_t now = clock.Now();
        const int64_t after = SystemFileTimeNow();
        // With a shift of INT64_MAX the bounds `before` and `after` plus the shift would
        // themselves overflow, so the exact limit is compared instead. INT64_MIN added to a
        // positive stamp fits and takes the other branch.
        if (c.saturates) {
            EXPECT_EQ(now, c.expectedShift) << c.text;
        } else {
            EXPECT_GE(now, before + c.expectedShift) << (c.text ? c.text : "(none)");
            EXPECT_LE(now, after + c.expectedShift) << (c.text ? c.text : "(none)");
        }
    }
}

TEST_F(FileShiftClockTest, SettingRewritesTheShiftAndRefusesWhatCannotBeKept) {
    const auto file = Sandbox() / "shift";
    FileShiftClock clock(file);
    ASSERT_TRUE(clock.Set(SystemFileTimeNow() + 5 * kSecond));
    // Set receives a target time but keeps its distance from the system clock, so a target 5 s
    // ahead leaves a shift near 5 s. The tolerance of half a second covers the time that passes
    // between the two clock readings.
    EXPECT_NEAR(static_cast<double>(clock.Shift()) / kSecond, 5.0, 0.5);
    // A time whose distance from now does not fit 64 bits leaves the shift alone.
    EXPECT_FALSE(clock.Set(INT64_MIN));
    EXPECT_NEAR(static_cast<double>(clock.Shift()) / kSecond, 5.0, 0.5);
}

}  // namespace
}  // namespace zelvo::kronvel
