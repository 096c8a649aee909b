/*
 * Turns the bytes of a server's answer into a decision about this clock, without setting it.
 * EvaluateAnswer checks the packet's form, then its origin, then the arithmetic and last the size
 * of the correction; the first check that settles the matter gives the verdict. No state is kept
 * between calls, so the caller supplies the outstanding T1 and acts on the decision itself.
 */
#include "clock_offset.h"

#include "clock_packet.h"
#include "file_time.h"

namespace zelvo::kronvel {

using clock::CLOCK_PACKET;
using clock::kFileTimePerSecond;
using clock::PacketError;
using clock::ReadClockPacket;

// Equal travel times cancel out: with stamps 100, 160, 170 and 130, there is 60 and back is 40, so
// the offset is 50 although each way took 10.
std::optional<int64_t> ClockOffset(int64_t t1, int64_t t2, int64_t t3, int64_t t4) {
    int64_t there = 0, back = 0, sum = 0;
    // The stamps may hold any 64-bit value, and plain signed subtraction would be undefined on
    // overflow.
    if (__builtin_sub_overflow(t2, t1, &there) || __builtin_sub_overflow(t3, t4, &back) ||
        __builtin_add_overflow(there, back, &sum)) {
        return std::nullopt;
    }
    return sum / 2;
}

int64_t CorrectionSeconds(int64_t offset) {
    return offset / kFileTimePerSecond;
}

bool CorrectionInRange(int64_t seconds, int32_t rangeMin, int32_t rangeMax) {
    // |seconds| cannot overflow: seconds is an offset divided by 10^7.
    const int64_t size = seconds < 0 ? -seconds : seconds;
    // Both bounds are excluded: with 2 and 3600, a size of 3 or 3599 passes, 2 or 3600 does not.
    return rangeMin < size && size < rangeMax;
}

std::optional<int64_t> CorrectedTime(int64_t t4, int64_t offset) {
    int64_t time = 0;
    if (__builtin_add_overflow(t4, offset, &time) || time < 0) return std::nullopt;
    return time;
}

AnswerDecision EvaluateAnswer(const uint8_t* data, size_t size, std::optional<uint64_t> expectedT1,
                              int64_t t4, int32_t rangeMin, int32_t rangeMax) {
    AnswerDecision decision;
    CLOCK_PACKET packet{};
    switch (ReadClockPacket(data, size, &packet)) {
        case PacketError::TooShort:
            decision.verdict = AnswerVerdict::TooShort;
            return decision;
        case PacketError::BadMarkers:
            decision.verdict = AnswerVerdict::BadMarkers;
            return decision;
        case PacketError::None:
            break;
    }
    // Emptiness is tested first because an empty optional must not be dereferenced. An answer
    // nobody is waiting for gets the same verdict as one to an older request.
    if (!expectedT1 || packet.t1 != *expectedT1) {
        decision.verdict = AnswerVerdict::WrongOrigin;
        return decision;
    }
    const auto offset =
        ClockOffset(static_cast<int64_t>(packet.t1), static_cast<int64_t>(packet.t2),
                    static_cast<int64_t>(packet.t3), t4);
    const auto newTime = offset ? CorrectedTime(t4, *offset) : std::nullopt;
    if (!offset || !newTime) {
        decision.verdict = AnswerVerdict::Overflow;
        // The offset survives when only the new time failed; it is 0 when the offset itself
        // overflowed.
        decision.offset = offset.value_or(0);
        return decision;
    }
    decision.offset = *offset;
    // Truncation comes before the comparison with MIN, so an offset of 2.9 s counts as 2 and is in
    // step when MIN is 2.
    decision.seconds = CorrectionSeconds(*offset);
    // Within MIN the clock is already right: nothing to do, and no failure either.
    if (decision.seconds >= -int64_t{rangeMin} && decision.seconds <= rangeMin) {
        decision.verdict = AnswerVerdict::InStep;
        return decision;
    }
    // Sizes up to MIN have left above, so only the upper bound can fail here. With MIN 10 and MAX
    // 5, a correction of 12 ends here and the clock is never set.
    if (!CorrectionInRange(decision.seconds, rangeMin, rangeMax)) {
        decision.verdict = AnswerVerdict::OutOfRange;
        return decision;
    }
    decision.verdict = AnswerVerdict::Apply;
    decision.newTime = *newTime;
    return decision;
}

const char* VerdictText(AnswerVerdict verdict) {
    switch (verdict) {
        case AnswerVerdict::Apply:
            return "correction applied";
        case AnswerVerdict::TooShort:
            return "answer shorter than 48 bytes";
        case AnswerVerdict::BadMarkers:
            return "answer without QUTS/QUTE markers";
        case AnswerVerdict::WrongOrigin:
            return "answer does not match the last request";
        case AnswerVerdict::Overflow:
            return "answer stamps out of range";
        case AnswerVerdict::InStep:
            return "clock already in step";
        case AnswerVerdict::OutOfRange:
            return "correction outside the configured range";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

}  // namespace zelvo::kronvel
