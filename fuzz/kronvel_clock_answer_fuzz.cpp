// The clock answer reader and the correction rule on arbitrary bytes. The first byte
// chooses whether the answer's own T1 is the one expected (so that the offset and
// range steps are reached) or the next 8 bytes are; then come 8 bytes of arrival time
// and the answer, copied to a buffer of its exact size so that any read past its end
// is caught.

#include <cstdint>
#include <cstring>
#include <vector>

#include "clock_offset.h"
#include "clock_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 17) return 0;
    const bool answerOwnT1 = data[0] & 1;
    uint64_t expected = 0;
    int64_t t4 = 0;
    std::memcpy(&expected, data + 1, 8);
    std::memcpy(&t4, data + 9, 8);
    const std::vector<uint8_t> answer(data + 17, data + size);
    zelvo::clock::CLOCK_PACKET fields{};
    const auto error = zelvo::clock::ReadClockPacket(answer.data(), answer.size(), &fields);
    if (answerOwnT1 && error == zelvo::clock::PacketError::None) expected = fields.t1;
    const int32_t rangeMin = static_cast<int8_t>(data[0]) >> 1;
    const auto decision =
        zelvo::kronvel::EvaluateAnswer(answer.data(), answer.size(), expected, t4, rangeMin, 3600);
    if (decision.verdict == zelvo::kronvel::AnswerVerdict::Apply &&
        (decision.newTime < 0 ||
         !zelvo::kronvel::CorrectionInRange(decision.seconds, rangeMin, 3600))) {
        __builtin_trap();
    }
    return 0;
}
