#pragma once
// The correction rule: from the four stamps of one exchange, the clock offset, the
// size of the correction in whole seconds, the range check and the new time.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace zelvo::kronvel {

// ((T2 - T1) + (T3 - T4)) / 2 in 100-ns units, truncated toward zero; positive when
// this clock is behind the server. Empty when a step does not fit 64 bits.
std::optional<int64_t> ClockOffset(int64_t t1, int64_t t2, int64_t t3, int64_t t4);

// Whole seconds of an offset, truncated toward zero (3.9 s and -3.9 s give 3 and -3).
int64_t CorrectionSeconds(int64_t offset);

// True when min < |seconds| < max.
bool CorrectionInRange(int64_t seconds, int32_t rangeMin, int32_t rangeMax);

// T4 + offset, empty when it overflows or falls before 1601.
std::optional<int64_t> CorrectedTime(int64_t t4, int64_t offset);

enum class AnswerVerdict {
    Apply,        // set the clock to newTime
    TooShort,     // fewer than 48 bytes
    BadMarkers,   // "QUTS"/"QUTE" missing
    WrongOrigin,  // T1 is not the one of our last request
    Overflow,     // the stamps' differences do not fit 64 bits
    InStep,       // |correction| <= MIN: the clock is right as it is
    OutOfRange,   // the correction is MAX or more (or the range is empty)
};

struct AnswerDecision {
    AnswerVerdict verdict = AnswerVerdict::TooShort;
    int64_t offset = 0;  // valid from Overflow on (not for the first three)
    int64_t seconds = 0;
    int64_t newTime = 0;  // valid for Apply
};

// Judges one answer received at `t4`. `expectedT1` is the T1 of the request that was
// sent last, empty when none is outstanding.
AnswerDecision EvaluateAnswer(const uint8_t* data, size_t size, std::optional<uint64_t> expectedT1,
                              int64_t t4, int32_t rangeMin, int32_t rangeMax);

const char* VerdictText(AnswerVerdict verdict);

}  // namespace zelvo::kronvel
