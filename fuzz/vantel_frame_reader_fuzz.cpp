// libVantel's frame reader on arbitrary bytes, fed in pieces whose sizes the input
// chooses: every message respects the limit and never holds more bytes than arrived.

#include <cstdint>
#include <cstring>

#include "frame_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const uint32_t limit = 1u + data[0] * 97u;
    const size_t step = 1u + data[1];
    zelvo::vantel::FrameReader reader(limit);
    size_t delivered = 0;
    for (size_t at = 2; at < size; at += step) {
        const size_t n = size - at < step ? size - at : step;
        const auto status = reader.Feed(data + at, n, [&](const uint8_t* message, uint32_t length) {
            if (length > limit) __builtin_trap();
            if (length) {
                volatile uint8_t last = message[length - 1];
                (void)last;
            }
            delivered += 4 + static_cast<size_t>(length);
        });
        if (delivered > size - 2) __builtin_trap();
        if (status != zelvo::vantel::FrameReader::Status::Ok) break;
    }
    return 0;
}
