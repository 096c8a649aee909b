// The clock answer reader and the correction rule on arbitrary bytes: the first 16
// bytes choose the expected T1 and the arrival time, the rest is the answer, copied to
// a buffer of its exact size so that any read past its end is caught.

#include <cstdint>
#include <cstring>
#include <vector>

#include "clock_offset.h"
#include "clock_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16) return 0;
    uint64_t expected = 0;
    int64_t t4 = 0;
    std::memcpy(&expected, data, 8);
    std::memcpy(&t4, data + 8, 8);
    const std::vector<uint8_t> answer(data + 16, data + size);
    const auto decision =
        kronvel::EvaluateAnswer(answer.data(), answer.size(), expected, t4, 3, 3600);
    if (decision.verdict == kronvel::AnswerVerdict::Apply && decision.newTime < 0) __builtin_trap();
    kronvel::CLOCK_PACKET fields{};
    kronvel::ReadClockPacket(answer.data(), answer.size(), &fields);
    return 0;
}
